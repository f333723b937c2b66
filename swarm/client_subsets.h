// Which ranks make a run of fewer clients than the launch has. Taking the lowest ranks would
// put "2 clients" on one host whenever a hostfile gives a host several slots; instead the
// clients are dealt round robin over the hosts: the first rank of each host in turn, then the
// second of each, and so on. Hosts come in the order of their lowest rank, so rank 0 always
// takes part.
#pragma once

#include <string>
#include <vector>

// The ranks (ascending) of a run of `clients` clients; hosts[r] is rank r's host.
std::vector<int> ClientsOfRun(const std::vector<std::string>& hosts, int clients);
