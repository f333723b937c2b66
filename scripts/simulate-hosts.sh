#!/usr/bin/env bash
# Simulated hosts on one machine, for launching zorbinel-swarm across "hosts" without other
# machines: N network namespaces NAME-h0 .. NAME-hN-1 (hosts h0 .. hN-1), each with a veth to a
# bridge that lives in a namespace of its own, NAME-bridge (the machine's own interfaces are
# never touched), addresses 198.18.0.10 + i from the benchmarking range 198.18.0.0/15, lo up.
# Each host is one long-lived process holding the host's network namespace and a mount and a
# host-name namespace of its own; whatever runs on the host enters them, and sees the set's
# names (h0 .., fileserver) in its /etc/hosts, a mount of its own. Where sshd is installed
# (Debian: openssh-server), each host runs an sshd of its own on its address alone, with host
# keys, a key pair and configuration files made for the set, and mpirun launches over ssh as on
# real machines (a hostfile of the host names); elsewhere through a launch agent that enters
# the host's namespaces. Where sshfs and /dev/fuse are there too, one more namespace,
# NAME-server (fileserver, 198.18.0.250), serves a folder over sshfs, mounted at the same path
# on every host, with a round-trip delay on the server's link: tc netem, or where the kernel
# has no netem, the server's replies handed on late (scripts/delay-replies.py). Each host's
# session with the server logs the files it opens to STATE/server/sftp-ADDRESS.log. In each
# host a TCP connection to a host that stopped answering gives up after seconds, not the
# kernel's default quarter of an hour.
#
#   scripts/simulate-hosts.sh [--name NAME] up N [--slots S] [--delay MS] [--serve DIR]
#                             [--watch PID] [--lifetime S]
#   scripts/simulate-hosts.sh [--name NAME] down
#   scripts/simulate-hosts.sh [--name NAME] options
#   scripts/simulate-hosts.sh [--name NAME] hostfile
#   scripts/simulate-hosts.sh [--name NAME] mountpoint
#   scripts/simulate-hosts.sh [--name NAME] exec I COMMAND...
#   scripts/simulate-hosts.sh [--name NAME] link I up|down
#   scripts/simulate-hosts.sh [--name NAME] kill I
#
# up          makes N hosts (after removing whatever a set of the same name left behind), with
#             S slots each in the hostfile (default 2), and the file server serving DIR
#             (default: an empty folder of the set's own) with a round trip of MS milliseconds
#             (default 0.5). The set removes itself (down) when the process PID ends (default:
#             up's caller) or after S seconds (default 3600), whichever comes first.
# down        removes every namespace, mount, process, key and file that up made; safe to repeat
# options     prints the mpirun options that launch over the hosts (hostfile, launcher,
#             interfaces), one a line; mpirun itself must run on host 0 (exec 0 mpirun ...)
# hostfile    prints the hostfile's path
# mountpoint  prints the path at which every host sees the served folder
# exec        runs COMMAND on host I (in its namespaces, with host name hI)
# link        takes host I's link to the bridge down (the host becomes unreachable) or up
# kill        kills every process of host I, its sshd included (the host is gone until up)
#
# NAME (default zorbinel-sim, or $ZORBINEL_SIM_NAME) prefixes every namespace and names the
# state folder /run/zorbinel-sim/NAME, so that sets of different names stand side by side and
# a set left by a killed run is found and removed by the next up or down of its name. Nothing
# in /etc changes and no system service starts; sshd's privilege separation folder /run/sshd
# is made when missing and removed with the last set. ZORBINEL_SIM_SSHD names another sshd
# (a missing path: launch through the agent). Needs root (ip netns).
# Exit status: 0 on success, 1 when a step failed, 2 for bad arguments.
set -euo pipefail
set -E  # the ERR trap of up holds in the functions it calls
me=simulate-hosts
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
name=${ZORBINEL_SIM_NAME:-zorbinel-sim}
subnet=198.18.0.0/24
first_address=10
server_address=198.18.0.250
max_hosts=200
sshd_program=${ZORBINEL_SIM_SSHD:-/usr/sbin/sshd}  # another sshd, or none: a missing path
# sshd's privilege separation folder, fixed when it was built; Debian's own service makes it.
privsep_dir=/run/sshd
sftp_server=/usr/lib/openssh/sftp-server

usage() {
  sed -n '/^#   scripts/,/^#$/{/^#$/d;s/^#   //p}' "$script"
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

sets_dir() { echo /run/zorbinel-sim; }
state_dir() { echo "$(sets_dir)/$name"; }
bridge_ns() { echo "$name-bridge"; }
server_ns() { echo "$name-server"; }
host_ns() { echo "$name-h$1"; }
address_of() { echo "198.18.0.$((first_address + $1))"; }
shared_dir() { echo "$(state_dir)/shared"; }

# Every namespace of this set, leftovers of an earlier run included.
namespaces_of_set() {
  ip netns list | awk '{print $1}' | grep -E "^${name//./\\.}-(bridge|server|h[0-9]+)$" || true
}

# up and down of one name take turns, so that a set going down on its own never removes a
# newer one being made. What up starts in the background does not inherit the lock (9>&-).
with_lock() {
  mkdir -p "$(sets_dir)"
  exec 9>"$(sets_dir)/$name.lock"
  flock -w 120 9 || fail "another up or down of $name has held its lock for 2 minutes"
  "$@"
}

# down, then the lock and the sets' folder once nothing is left in it.
down_for_good() {
  with_lock down
  remove_lock
}
remove_lock() {
  rm -f "$(sets_dir)/$name.lock"
  rmdir "$(sets_dir)" 2>/dev/null || true
}

down() {
  local ns pid watchdog
  watchdog=$(cat "$(state_dir)/watchdog.pid" 2>/dev/null || true)
  if [ -n "$watchdog" ] && [ "$watchdog" != "$$" ]; then
    kill -KILL "$watchdog" 2>/dev/null || true
  fi
  for ns in $(namespaces_of_set); do
    # What runs in a host or the server is ours: the namespace holder, sshd, sshfs, mpirun,
    # its daemons and the ranks. Their mounts live in the holders' own mount namespaces and
    # go with them.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      kill -KILL "$pid" 2>/dev/null || true
    done
    ip netns delete "$ns" 2>/dev/null || true
  done
  rm -rf "$(state_dir)"
  # The privilege separation folder that an up made goes with the last set.
  if [ -f "$(sets_dir)/made-privsep-dir" ] && [ -z "$(other_sets)" ]; then
    rmdir "$privsep_dir" 2>/dev/null || true
    rm -f "$(sets_dir)/made-privsep-dir"
  fi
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
  local host="$1" i=0
  while IFS= read -r _; do
    [ "$(address_of "$i")" = "$host" ] || [ "h$i" = "$host" ] && { echo "$i"; return 0; }
    i=$((i + 1))
  done <"$(state_dir)/hostfile"
  return 1
}

holder_of() { cat "$(state_dir)/h$1/holder.pid" 2>/dev/null; }

run_on() {  # I COMMAND...
  local index="$1" holder
  shift
  holder=$(holder_of "$index") || fail "no host $index in $name (run up first)"
  kill -0 "$holder" 2>/dev/null || fail "host $index of $name is gone (killed); run up again"
  exec nsenter --target "$holder" --net --mount --uts --wd="$PWD" -- "$@"
}

# The names of the set's hosts, as a cluster's name service would give them: every host sees
# this file as its /etc/hosts (a mount in its own namespace; the machine's file is untouched).
write_hosts_file() {
  local hosts="$1" i
  {
    printf '127.0.0.1 localhost\n::1 localhost\n'
    for ((i = 0; i < hosts; i++)); do printf '%s h%d\n' "$(address_of "$i")" "$i"; done
    printf '%s fileserver\n' "$server_address"
  } >"$(state_dir)/hosts"
}

# The process that holds host I's namespaces: its network namespace, and a mount and a
# host-name namespace of its own, so that a mount made on one host is seen on that host alone.
start_holder() {
  local i="$1" folder pidfile try
  folder="$(state_dir)/h$i"
  pidfile="$folder/holder.pid"
  mkdir -p "$folder"
  setsid ip netns exec "$(host_ns "$i")" unshare --mount --uts --propagation private \
    sh -c 'echo $$ >"$0.new" && mv "$0.new" "$0" && hostname "$1" && exec sleep infinity' \
    "$pidfile" "h$i" </dev/null >/dev/null 2>&1 9>&- &
  for try in $(seq 50); do
    if [ -s "$pidfile" ]; then
      nsenter --target "$(cat "$pidfile")" --mount -- mount --bind "$(state_dir)/hosts" /etc/hosts
      return 0
    fi
    sleep 0.1
  done
  echo "$me: host $i's namespace holder did not start" >&2
  return 1
}

# The set's keys: a host key per sshd, one key pair for every login, and the files that tie
# them together, all under the state folder.
make_keys() {
  local hosts="$1" i keys
  keys="$(state_dir)/ssh"
  mkdir -p "$keys"
  chmod 700 "$keys"
  ssh-keygen -q -t ed25519 -N '' -C "$name" -f "$keys/id_ed25519"
  cp "$keys/id_ed25519.pub" "$keys/authorized_keys"
  : >"$keys/known_hosts"
  for ((i = 0; i < hosts; i++)); do
    mkdir -p "$(state_dir)/h$i"
    ssh-keygen -q -t ed25519 -N '' -C "h$i" -f "$(state_dir)/h$i/host_key"
    echo "$(address_of "$i"),h$i $(cut -d' ' -f1,2 "$(state_dir)/h$i/host_key.pub")" \
      >>"$keys/known_hosts"
  done
  mkdir -p "$(state_dir)/server"
  ssh-keygen -q -t ed25519 -N '' -C fileserver -f "$(state_dir)/server/host_key"
  echo "$server_address,fileserver $(cut -d' ' -f1,2 "$(state_dir)/server/host_key.pub")" \
    >>"$keys/known_hosts"
  write_ssh_config "$hosts"
}

# The clients' configuration: only the set's key and known hosts, no prompt, quick to notice
# a host that is gone.
write_ssh_config() {
  local hosts="$1" i keys
  keys="$(state_dir)/ssh"
  {
    for ((i = 0; i < hosts; i++)); do
      printf 'Host h%d\n  HostName %s\n' "$i" "$(address_of "$i")"
    done
    printf 'Host fileserver\n  HostName %s\n' "$server_address"
    printf 'Host *\n'
    printf '  User root\n  IdentityFile %s\n  IdentitiesOnly yes\n' "$keys/id_ed25519"
    printf '  UserKnownHostsFile %s\n  GlobalKnownHostsFile /dev/null\n' "$keys/known_hosts"
    printf '  StrictHostKeyChecking yes\n  CheckHostIP no\n  BatchMode yes\n'
    printf '  ConnectTimeout 5\n'
    printf '  LogLevel ERROR\n'
  } >"$keys/config"
}

write_sshd_config() {  # FOLDER ADDRESS [SFTP-SERVER]
  local folder="$1" address="$2" sftp="${3:-internal-sftp}"
  cat >"$folder/sshd_config" <<EOF
ListenAddress $address:22
HostKey $folder/host_key
PidFile $folder/sshd.pid
AuthorizedKeysFile $(state_dir)/ssh/authorized_keys
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
UseDNS no
X11Forwarding no
PrintMotd no
PrintLastLog no
MaxStartups 200
# bash reads ~/.bashrc when sshd starts it as a top-level shell; the machine's own start-up
# files are no part of a simulated host, and would speak into every launch.
SetEnv SHLVL=1
LogLevel ERROR
Subsystem sftp $sftp
EOF
}

start_sshd() {  # FOLDER COMMAND-PREFIX...: sshd under the prefix that enters its namespaces
  local folder="$1" try
  shift
  "$@" "$sshd_program" -f "$folder/sshd_config" -E "$folder/sshd.log" \
    </dev/null >/dev/null 2>&1 9>&-
  for try in $(seq 50); do
    [ -s "$folder/sshd.pid" ] && return 0
    sleep 0.1
  done
  echo "$me: sshd of $folder did not start: $(cat "$folder/sshd.log" 2>/dev/null)" >&2
  return 1
}

start_host_sshd() {
  local i="$1"
  write_sshd_config "$(state_dir)/h$i" "$(address_of "$i")"
  start_sshd "$(state_dir)/h$i" nsenter --target "$(holder_of "$i")" --net --mount --uts --
}

# The file server: a namespace of its own on the bridge, sshd (its sftp server) serving the
# folder, and the delay on its link.
make_server() {
  local served="$1" delay="$2" ns
  ns=$(server_ns)
  ip netns add "$ns"
  ip -n "$(bridge_ns)" link add server type veth peer name eth0 netns "$ns"
  ip -n "$(bridge_ns)" link set server master br0 up
  ip -n "$ns" link set lo up
  ip -n "$ns" addr add "$server_address/24" dev eth0
  ip -n "$ns" link set eth0 up
  # The whole round trip's delay on the server's way out: each request waits for it once.
  # A kernel without netem gets it from the server itself: its sftp replies are handed on late.
  # Each host's sftp server logs the files it opens to server/sftp-ADDRESS.log.
  local sftp
  sftp="$sftp_server -e -l INFO 2>>$(state_dir)/server/sftp-\${SSH_CLIENT%% *}.log"
  if ip netns exec "$ns" tc qdisc add dev eth0 root netem delay "${delay}ms" 2>/dev/null; then
    echo netem >"$(state_dir)/delayed-by"
  else
    echo "$me: the kernel has no netem; the file server delays its replies by $delay ms" >&2
    echo replies >"$(state_dir)/delayed-by"
    sftp="/usr/bin/python3 $(dirname "$script")/delay-replies.py $delay $sftp"
  fi
  write_sshd_config "$(state_dir)/server" "$server_address" "$sftp"
  start_sshd "$(state_dir)/server" ip netns exec "$ns"
  echo "$served" >"$(state_dir)/served"
}

mount_shared() {  # I: the served folder at the same path on host I
  local i="$1"
  nsenter --target "$(holder_of "$i")" --net --mount --uts -- \
    sshfs -F "$(state_dir)/ssh/config" "fileserver:$(cat "$(state_dir)/served")" "$(shared_dir)" \
    </dev/null >/dev/null 2>"$(state_dir)/h$i/sshfs.log" 9>&- ||
    {
      echo "$me: host $i cannot mount the served folder: $(cat "$(state_dir)/h$i/sshfs.log")" >&2
      return 1
    }
}

# What this machine lacks for ssh launches and for the file server ("" when nothing).
missing_for_ssh() {
  [ -x "$sshd_program" ] && command -v ssh >/dev/null && command -v ssh-keygen >/dev/null ||
    echo "sshd and ssh (Debian: openssh-server)"
}
missing_for_server() {
  [ -z "$(missing_for_ssh)" ] || { missing_for_ssh; return; }
  command -v sshfs >/dev/null || { echo "sshfs (Debian: sshfs)"; return; }
  [ -c /dev/fuse ] || echo "/dev/fuse"
}

make_privsep_dir() {
  [ -d "$privsep_dir" ] && return 0
  mkdir -m 755 "$privsep_dir"
  : >"$(sets_dir)/made-privsep-dir"
}

other_sets() {  # the state folders of other names
  find "$(sets_dir)" -mindepth 1 -maxdepth 1 -type d ! -name "$name" 2>/dev/null
}

# Removes the set when the watched process ends or the lifetime is over, unless a newer up of
# the same name has taken over.
watch() {
  local pid="$1" lifetime="$2" second
  for ((second = 0; second < lifetime; second++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 1
  done
  [ "$(cat "$(state_dir)/watchdog.pid" 2>/dev/null)" = "$$" ] || exit 0
  down_for_good
}

start_watchdog() {  # PID LIFETIME
  setsid bash "$script" --name "$name" watch "$1" "$2" </dev/null >/dev/null 2>&1 9>&- &
  echo $! >"$(state_dir)/watchdog.pid"
}

up() {
  local hosts="$1" slots="$2" delay="$3" served="$4" watched="$5" lifetime="$6" i bridge ns
  local launcher=ssh missing
  down
  # A step that fails or is interrupted leaves nothing half made.
  trap 'trap - ERR INT TERM; echo "$me: up failed; removing what it made" >&2
        down; remove_lock; exit 1' ERR INT TERM
  mkdir -p "$(state_dir)"
  start_watchdog "$watched" "$lifetime"
  missing=$(missing_for_ssh)
  if [ -n "$missing" ]; then
    launcher=agent
    echo "$me: no ssh launches: needs $missing; launching through an agent" >&2
  fi
  bridge=$(bridge_ns)
  ip netns add "$bridge"
  ip -n "$bridge" link set lo up
  ip -n "$bridge" link add br0 type bridge
  ip -n "$bridge" link set br0 up
  : >"$(state_dir)/hostfile"
  write_hosts_file "$hosts"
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
    # mpirun names a host by its line here, in its messages too.
    echo "h$i slots=$slots" >>"$(state_dir)/hostfile"
    start_holder "$i"
  done
  write_agent "$(state_dir)/agent"
  echo "$launcher" >"$(state_dir)/launcher"
  if [ "$launcher" = ssh ]; then
    make_privsep_dir
    make_keys "$hosts"
    for ((i = 0; i < hosts; i++)); do start_host_sshd "$i"; done
  fi
  wait_until_reachable "$hosts"
  missing=$(missing_for_server)
  if [ -n "$missing" ]; then
    echo "$me: no file server: needs $missing" >&2
  else
    [ -n "$served" ] || { served="$(state_dir)/served-folder"; mkdir -p "$served"; }
    mkdir -p "$(shared_dir)"
    make_server "$served" "$delay"
    for ((i = 0; i < hosts; i++)); do mount_shared "$i"; done
  fi
  trap - ERR INT TERM
}

# Host 0 must reach every host before a launch: its sshd where there is one (port 22), or else
# any port, since a reachable host refuses a connection at once and an unreachable one lets it
# time out (no ping needed).
wait_until_reachable() {
  local hosts="$1" i try status
  for ((i = 1; i < hosts; i++)); do
    for try in 1 2 3 4 5; do
      status=0
      ip netns exec "$(host_ns 0)" timeout 1 bash -c "exec 3<>/dev/tcp/$(address_of "$i")/22" \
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
  printf '%s\n' --hostfile "$(state_dir)/hostfile"
  if [ "$(cat "$(state_dir)/launcher")" = ssh ]; then
    printf '%s\n' --mca plm_rsh_agent ssh --mca plm_rsh_args "-F $(state_dir)/ssh/config"
  else
    printf '%s\n' --mca plm_rsh_agent "$(state_dir)/agent"
  fi
  printf '%s\n' --mca plm_rsh_no_tree_spawn 1 \
    --mca oob_tcp_if_include "$subnet" --mca btl_tcp_if_include "$subnet"
}

mountpoint_of_set() {
  [ -f "$(state_dir)/served" ] || fail "no file server in $name (run up first, with sshfs)"
  shared_dir
}

link() {  # I up|down
  [ "$2" = up ] || [ "$2" = down ] || bad_usage "link: up or down, not $2"
  ip -n "$(bridge_ns)" link set "h$1" "$2" 2>/dev/null || fail "no host $1 in $name"
}

kill_host() {  # I
  local pid
  namespaces_of_set | grep -qx "$(host_ns "$1")" || fail "no host $1 in $name"
  for pid in $(ip netns pids "$(host_ns "$1")"); do kill -KILL "$pid" 2>/dev/null || true; done
}

is_count() { [[ "$1" =~ ^[0-9]+$ ]]; }

# up's arguments after N; sets slots, delay, served, watched and lifetime.
read_up_options() {
  while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || bad_usage "up: $1 needs a value"
    case "$1" in
      --slots) is_count "$2" && [ "$2" -ge 1 ] || bad_usage "up: --slots and a count"; slots="$2" ;;
      --delay)
        [[ "$2" =~ ^[0-9]{1,4}(\.[0-9]{1,3})?$ ]] ||
          bad_usage "up: --delay in milliseconds, such as 0.5"
        delay="$2"
        ;;
      --serve)
        [ -d "$2" ] || bad_usage "up: --serve: $2 is not a folder"
        served=$(cd "$2" && pwd)
        ;;
      --watch)
        is_count "$2" && kill -0 "$2" 2>/dev/null || bad_usage "up: --watch: no process $2"
        watched="$2"
        ;;
      --lifetime)
        is_count "$2" && [ "$2" -ge 1 ] && [ "$2" -le 604800 ] ||
          bad_usage "up: --lifetime in seconds, at most a week"
        lifetime="$2"
        ;;
      *) bad_usage "up: unknown option $1" ;;
    esac
    shift 2
  done
}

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
      local hosts="$1" slots=2 delay=0.5 served="" watched="$PPID" lifetime=3600
      shift
      read_up_options "$@"
      with_lock up "$hosts" "$slots" "$delay" "$served" "$watched" "$lifetime"
      ;;
    down) [ $# -eq 0 ] || bad_usage "down takes no argument"; down_for_good ;;
    options) [ $# -eq 0 ] || bad_usage "options takes no argument"; options ;;
    hostfile) [ $# -eq 0 ] || bad_usage "hostfile takes no argument"; echo "$(state_dir)/hostfile" ;;
    mountpoint)
      [ $# -eq 0 ] || bad_usage "mountpoint takes no argument"
      mountpoint_of_set
      ;;
    exec)
      [ $# -ge 2 ] && is_count "$1" || bad_usage "exec: a host number and a command"
      run_on "$@"
      ;;
    link)
      [ $# -eq 2 ] && is_count "$1" || bad_usage "link: a host number and up or down"
      link "$1" "$2"
      ;;
    kill)
      [ $# -eq 1 ] && is_count "$1" || bad_usage "kill: a host number"
      kill_host "$1"
      ;;
    agent) agent "$@" ;;
    watch) watch "$@" ;;
    *) bad_usage "unknown command $command" ;;
  esac
}

main "$@"
