#!/usr/bin/env bash
# Simulated hosts on one machine, for launching zorbinel-swarm across "hosts" without other
# machines: N network namespaces NAME-h0 .. NAME-hN-1 (hosts h0 .. hN-1), each with a veth to a
# bridge that lives in a namespace of its own, NAME-bridge (the machine's own interfaces are
# never touched), addresses 198.18.0.10 + i from the benchmarking range 198.18.0.0/15, lo up,
# and an Open MPI launch agent that runs a command in the namespace of the host it names (by
# address or hI), under that host's name. In each host a TCP connection to a host that stopped
# answering gives up after seconds, not the kernel's default quarter of an hour.
#
#   scripts/simulate-hosts.sh [--name NAME] up N [--slots S]
#   scripts/simulate-hosts.sh [--name NAME] down
#   scripts/simulate-hosts.sh [--name NAME] options
#   scripts/simulate-hosts.sh [--name NAME] hostfile
#   scripts/simulate-hosts.sh [--name NAME] exec I COMMAND...
#   scripts/simulate-hosts.sh [--name NAME] link I up|down
#
# up        makes N hosts (after removing whatever a set of the same name left behind), with
#           S slots each in the hostfile (default 2)
# down      removes every namespace, process and file that up made; safe to repeat
# options   prints the mpirun options that launch over the hosts (hostfile, launch agent,
#           interfaces), one a line; mpirun itself must run on host 0 (exec 0 mpirun ...)
# hostfile  prints the hostfile's path
# exec      runs COMMAND on host I (in its namespace, with host name hI)
# link      takes host I's link to the bridge down (the host becomes unreachable) or up
#
# NAME (default zorbinel-sim, or $ZORBINEL_SIM_NAME) prefixes every namespace and names the
# state folder /run/zorbinel-sim/NAME, so that sets of different names stand side by side and
# a set left by a killed run is found and removed by the next up or down of its name.
# Needs root (ip netns). Exit status: 0 on success, 1 when a step failed, 2 for bad arguments.
set -euo pipefail
me=simulate-hosts
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
name=${ZORBINEL_SIM_NAME:-zorbinel-sim}
subnet=198.18.0.0/24
first_address=10
max_hosts=200

usage() {
  sed -n '/^#   scripts/s/^#   //p' "$script"
}
help() {  # the comment at the top, without its "# "
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$script"
}
fail() {
  echo "$me: $*" >&2
  exit 1
}
bad_usage() {
  echo "$me: $*" >&2
  usage >&2
  exit 2
}

state_dir() { echo "/run/zorbinel-sim/$name"; }
bridge_ns() { echo "$name-bridge"; }
host_ns() { echo "$name-h$1"; }
address_of() { echo "198.18.0.$((first_address + $1))"; }

# Every namespace of this set, leftovers of an earlier run included.
namespaces_of_set() {
  ip netns list | awk '{print $1}' | grep -E "^${name//./\\.}-(bridge|h[0-9]+)$" || true
}

down() {
  local ns pid
  for ns in $(namespaces_of_set); do
    # What runs in a host is ours: mpirun, its daemons and the ranks that this set started.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      kill -KILL "$pid" 2>/dev/null || true
    done
    ip netns delete "$ns" 2>/dev/null || true
  done
  rm -rf "$(state_dir)"
  [ -z "$(namespaces_of_set)" ] || fail "could not remove: $(namespaces_of_set | tr '\n' ' ')"
}

write_agent() {  # the launch agent that Open MPI calls as it would call ssh: AGENT HOST COMMAND
  local agent="$1"
  cat >"$agent" <<EOF
#!/bin/sh
exec bash '$script' --name '$name' agent "\$@"
EOF
  chmod +x "$agent"
}

# Open MPI's call of its launch agent: options (passed over), the host, then the command line.
agent() {
  while [ $# -gt 0 ] && [ "${1#-}" != "$1" ]; do shift; done
  [ $# -ge 2 ] || fail "agent: no host or no command"
  local host="$1" index
  shift
  index=$(host_index "$host") || fail "agent: $host is not a simulated host of $name"
  run_on "$index" sh -c "$*"
}

host_index() {  # an address or a name hI -> I
  local host="$1" i=0 line
  while IFS= read -r line; do
    [ "${line%% *}" = "$host" ] || [ "h$i" = "$host" ] && { echo "$i"; return 0; }
    i=$((i + 1))
  done <"$(state_dir)/hostfile"
  return 1
}

run_on() {  # I COMMAND...
  local index="$1"
  shift
  namespaces_of_set | grep -qx "$(host_ns "$index")" || fail "no host $index in $name (run up first)"
  exec ip netns exec "$(host_ns "$index")" unshare --uts \
    sh -c 'hostname "$0" && exec "$@"' "h$index" "$@"
}

up() {
  local hosts="$1" slots="$2" i bridge ns
  down
  # A step that fails leaves nothing half made.
  trap 'trap - ERR; echo "$me: up failed; removing what it made" >&2; down; exit 1' ERR
  mkdir -p "$(state_dir)"
  bridge=$(bridge_ns)
  ip netns add "$bridge"
  ip -n "$bridge" link set lo up
  ip -n "$bridge" link add br0 type bridge
  ip -n "$bridge" link set br0 up
  : >"$(state_dir)/hostfile"
  for ((i = 0; i < hosts; i++)); do
    ns=$(host_ns "$i")
    ip netns add "$ns"
    ip -n "$bridge" link add "h$i" type veth peer name eth0 netns "$ns"
    ip -n "$bridge" link set "h$i" master br0 up
    ip -n "$ns" link set lo up
    ip -n "$ns" addr add "$(address_of "$i")/24" dev eth0
    ip -n "$ns" link set eth0 up
    # A connection to a host cut off gives up after a few seconds of retransmissions instead of
    # the kernel's default quarter of an hour: mpirun ending a launch must reach every host's
    # daemon, and it waits as long as the connection lives.
    ip netns exec "$ns" sh -c 'echo 3 >/proc/sys/net/ipv4/tcp_retries2'
    echo "$(address_of "$i") slots=$slots" >>"$(state_dir)/hostfile"
  done
  write_agent "$(state_dir)/agent"
  wait_until_reachable "$hosts"
  trap - ERR
}

# Host 0 must reach every host before a launch. A TCP connection to a port where nothing
# listens is refused at once by a reachable host and times out otherwise (no ping needed).
wait_until_reachable() {
  local hosts="$1" i try status
  for ((i = 1; i < hosts; i++)); do
    for try in 1 2 3 4 5; do
      status=0
      ip netns exec "$(host_ns 0)" timeout 1 bash -c "exec 3<>/dev/tcp/$(address_of "$i")/9" \
        2>/dev/null || status=$?
      [ "$status" -ne 124 ] && break
      if [ "$try" -eq 5 ]; then
        echo "$me: host 0 cannot reach host $i" >&2
        return 1
      fi
    done
  done
}

options() {
  [ -f "$(state_dir)/hostfile" ] || fail "no hosts in $name (run up first)"
  printf '%s\n' --hostfile "$(state_dir)/hostfile" \
    --mca plm_rsh_agent "$(state_dir)/agent" --mca plm_rsh_no_tree_spawn 1 \
    --mca oob_tcp_if_include "$subnet" --mca btl_tcp_if_include "$subnet"
}

link() {  # I up|down
  [ "$2" = up ] || [ "$2" = down ] || bad_usage "link: up or down, not $2"
  ip -n "$(bridge_ns)" link set "h$1" "$2" 2>/dev/null || fail "no host $1 in $name"
}

is_count() { [[ "$1" =~ ^[0-9]+$ ]]; }

main() {
  while [ $# -gt 0 ]; do
    case "$1" in
      --name)
        [ $# -ge 2 ] && [[ "$2" =~ ^[A-Za-z0-9][A-Za-z0-9_.-]{0,30}$ ]] ||
          bad_usage "--name: letters, digits, '.', '_' and '-', at most 31"
        name="$2"
        shift 2
        ;;
      -h | --help)
        help
        exit 0
        ;;
      --version)
        sed -n 's/^project(zorbinel VERSION \([0-9.]*\).*/simulate-hosts (zorbinel) \1/p' \
          "$(dirname "$script")/../CMakeLists.txt"
        exit 0
        ;;
      *) break ;;
    esac
  done
  [ $# -ge 1 ] || bad_usage "no command"
  local command="$1"
  shift
  if [ "$command" != agent ] && [ "$(id -u)" -ne 0 ]; then
    fail "needs root (network namespaces)"
  fi
  case "$command" in
    up)
      [ $# -ge 1 ] && is_count "$1" && [ "$1" -ge 1 ] && [ "$1" -le "$max_hosts" ] ||
        bad_usage "up: a count of hosts from 1 to $max_hosts"
      local hosts="$1" slots=2
      shift
      if [ $# -gt 0 ]; then
        [ $# -eq 2 ] && [ "$1" = --slots ] && is_count "$2" && [ "$2" -ge 1 ] ||
          bad_usage "up: --slots and a count"
        slots="$2"
      fi
      up "$hosts" "$slots"
      ;;
    down) [ $# -eq 0 ] || bad_usage "down takes no argument"; down ;;
    options) [ $# -eq 0 ] || bad_usage "options takes no argument"; options ;;
    hostfile) [ $# -eq 0 ] || bad_usage "hostfile takes no argument"; echo "$(state_dir)/hostfile" ;;
    exec)
      [ $# -ge 2 ] && is_count "$1" || bad_usage "exec: a host number and a command"
      run_on "$@"
      ;;
    link)
      [ $# -eq 2 ] && is_count "$1" || bad_usage "link: a host number and up or down"
      link "$1" "$2"
      ;;
    agent) agent "$@" ;;
    *) bad_usage "unknown command $command" ;;
  esac
}

main "$@"
