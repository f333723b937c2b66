// What a host is, for a result's provenance: its processor model, its processor count and its
// kernel; and what a name on its file system is. One file per platform fills it
// (host_facts_linux.cpp).
#pragma once

#include <string>

#include "swarm/messages.h"

HostFacts ThisHostFacts();

// The local time now as ISO 8601 with its offset from UTC: "2026-12-12T13:50:29+01:00".
std::string LocalTimeText();

// Whether the name is a directory (false when it is anything else or cannot be looked at).
bool IsDirectory(const std::string& name);

// Whether anything is there under the name.
bool Exists(const std::string& name);
