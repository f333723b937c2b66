#!/usr/bin/env bash
# The Debian package on a freshly bootstrapped Debian 12 (debootstrap --variant=minbase
# bookworm, in a chroot): the README's "# As root" example installs it with apt-get, then the
# programs run from PATH (zorbinel-swarm's help and version, a run alone and one through
# mpirun, zorbinel-plot's help and a chart), man finds a page once man-db is there, and
# apt-get purge leaves nothing of the package behind.
#   fresh_system.sh SOURCE_DIR PACKAGE
# Needs root, debootstrap and Debian's mirror (ZORBINEL_DEBIAN_MIRROR, by default
# http://deb.debian.org/debian); skips with the reason otherwise. The bootstrapped base and
# the packages apt downloads are kept in ZORBINEL_TEST_CACHE (/var/cache/zorbinel-tests) for
# the next run on this machine; everything else, mounts included, goes at the end.
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
source_dir=$1 deb=$2
mirror=${ZORBINEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${ZORBINEL_TEST_CACHE:-/var/cache/zorbinel-tests}
base=$cache/bookworm-minbase.tar
archives=$cache/apt-archives

[ "$(id -u)" -eq 0 ] || skip "a chroot needs root"
command -v debootstrap >/dev/null || skip "no debootstrap (Debian package debootstrap)"
# The mirror answers for bookworm's Release file (plain HTTP, as apt and debootstrap use it).
reachable() {  # mirror URL
  local host=${1#http://} path
  path=/${host#*/}
  host=${host%%/*}
  exec 3<>"/dev/tcp/$host/80" &&
    printf 'HEAD %s/dists/bookworm/Release HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' \
      "$path" "$host" >&3 &&
    head -n 1 <&3 | grep -qE '^HTTP/[0-9.]+ 200'
}
export -f reachable
BOUND=20 bounded bash -c 'reachable "$1"' _ "$mirror" 2>/dev/null ||
  skip "Debian's mirror $mirror is out of reach"
[ -f "$deb" ] || { fail "no package $deb"; finish; }
began=$SECONDS
step() {  # what was done: said with the seconds since the start
  echo "fresh system: $1 ($((SECONDS - began)) s)"
}

# One run at a time on this machine shares the cache.
mkdir -p "$archives/partial"
exec 9>"$cache/lock"
BOUND=1800 bounded flock 9

# Removes a folder that may hold a system: first what still runs in it (such as Open MPI's
# daemon) and everything mounted under it, deepest first; a mount that stays would let rm reach
# into it, so then the folder is kept and named instead.
remove_tree() {  # folder
  local pid mounted
  for pid in /proc/[0-9]*; do
    if [[ $(readlink "$pid/root" 2>/dev/null) == "$1"* ]]; then
      kill -KILL "${pid#/proc/}" 2>/dev/null || true
    fi
  done
  while read -r mounted; do
    umount "$mounted" 2>/dev/null || umount -l "$mounted"
  done < <(awk -v top="$1/" 'index($2, top) == 1 { print $2 }' /proc/mounts | sort -r)
  if grep -qF " $1/" /proc/mounts; then
    echo "FAILED: mounts are left under $1; the folder is kept" >&2
  else
    rm -rf --one-file-system "$1"
  fi
}

# The base: made once, remade when a month old. debootstrap writes into a folder of its own,
# and the tarball gets its name only when complete.
if [ -z "$(find "$base" -mtime -30 2>/dev/null)" ]; then
  echo "bootstrapping Debian 12 (minbase) into the cache $cache"
  fresh=$(mktemp -d /var/tmp/zorbinel-bootstrap.XXXXXX)
  cleanups+=("remove_tree '$fresh'")
  if ! BOUND=900 bounded debootstrap --variant=minbase bookworm "$fresh/root" "$mirror" \
       >"$scratch/debootstrap.log" 2>&1; then
    tail -n 20 "$scratch/debootstrap.log" >&2
    fail "debootstrap could not make the base system"
    finish
  fi
  tar -C "$fresh/root" -cf "$base.tmp" . && mv "$base.tmp" "$base"
  remove_tree "$fresh"
  step "bootstrapped the base"
fi

# The chroot, its mounts undone on every way out.
root=$(mktemp -d /var/tmp/zorbinel-fresh-system.XXXXXX)
cleanups+=("remove_tree '$root'")
tar -C "$root" -xf "$base"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mkdir -p "$root/var/cache/apt/archives"
mount --bind "$archives" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Nothing installed starts a service here; apt answers yes, as the example's reader would.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
echo 'APT::Get::Assume-Yes "true";' >"$root/etc/apt/apt.conf.d/90zorbinel-tests"
# A system thrown away after the test needs no sync after every file dpkg writes.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/90zorbinel-tests"
mkdir -p "$root/root/package" "$root/root/run"
cp "$deb" "$root/root/package/"
step "unpacked the base into $root"

# The chroot's programs, as root, with a clean environment.
chrooted=(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
          LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive)
inside() {  # a command line run in the chroot, within BOUND seconds
  bounded "${chrooted[@]}" bash -c "$1"
}
in_chroot() {  # check_run in the chroot's /root/run: DESCRIPTION STATUS STDOUT STDERR COMMAND...
  check_run "$1" "$2" "$3" "$4" "${chrooted[@]}" bash -c 'cd /root/run && "$@"' _ "${@:5}"
}

if ! BOUND=300 inside 'apt-get update' >"$scratch/apt.log" 2>&1; then
  tail -n 20 "$scratch/apt.log" >&2
  fail "apt-get update failed in the chroot"
  finish
fi
example=$(/usr/bin/python3 "$source_dir/tests/install/doc_examples.py" --as-root \
          "$source_dir/README.md")
[[ $example == *"apt-get install ./zorbinel_"* ]] ||
  fail "the README's \"# As root\" example does not install the package: $example"
if ! BOUND=900 inside "cd /root/package && set -e -o pipefail
$example" >"$scratch/install.log" 2>&1; then
  tail -n 30 "$scratch/install.log" >&2
  fail "the README's installation failed in the fresh system"
  finish
fi
step "installed the package as the README says"

in_chroot "zorbinel-swarm --version" 0 "zorbinel-swarm 3.21"$'\n' "" zorbinel-swarm --version
BOUND=60 inside 'zorbinel-swarm --help' >"$scratch/help" 2>&1 ||
  fail "zorbinel-swarm --help failed: $(head -n 5 "$scratch/help")"
check_same "zorbinel-swarm --help" "Runs one zorbinel test type against one data file from every MPI rank at once (one rank is one client) and reports the aggregate rate, each client's rate and the merged per-iteration latency percentiles." \
  "$(head -n 1 "$scratch/help")"
in_chroot "zorbinel-mkfile" 0 "$sample_made" "" zorbinel-mkfile sample.dat
in_chroot "zorbinel /T2 /R1" 0 "$sample_run" "$banner" zorbinel sample.dat /T2 /R1
# The stand-in's library needs nothing that the package's Depends did not bring.
library=/usr/lib/$(bounded dpkg-architecture -qDEB_HOST_MULTIARCH)/zorbinel/libzorbinel-standin.so.3
in_chroot "zorbinel /T2 /R1 through $library" 0 "$sample_run" "$banner" \
  env "ZORBINEL_ENGINE=$library" zorbinel sample.dat /T2 /R1

# The swarm's table: two lines of what ran, the column heads, then one row per run.
swarm_table() {  # clients
  local clients=$1 s=s
  [ "$clients" -eq 1 ] && s=
  printf '%s\n' "Test type 2 (MKDE File StepFirst) on sample.dat: $clients client$s, 1 second per run" \
    "Latency per iteration in ns: each batch of 1000 timed on a monotonic clock, divided by 1000 (auto: COST)" \
    "clients   iterations         rate/s       lowest/s       median/s      highest/s       p50       p90       p99     p99.9       max" \
    "ROW $clients"
}
rows() {  # a table's rows reduced to their client count, and the clock's measured cost to COST
  sed -E -e 's/^ +([0-9]+) +[0-9]+( +[0-9]+\.[0-9]){4}( +[0-9]+){5}$/ROW \1/' \
    -e "s/ \(auto: a clock reading costs [0-9.]+ ns, [0-9.]+ % of an iteration's [0-9]+ ns\)$/ (auto: COST)/"
}
BOUND=120 inside 'cd /root/run && zorbinel-swarm sample.dat --type 2 --seconds 1' \
  >"$scratch/alone" 2>"$scratch/alone.err" || fail "zorbinel-swarm alone failed: $(cat "$scratch/alone.err")"
check_same "zorbinel-swarm alone, without mpirun" "$(swarm_table 1)" "$(rows <"$scratch/alone")"
BOUND=120 inside 'cd /root/run && mpirun --allow-run-as-root -np 2 zorbinel-swarm sample.dat --type 2 --seconds 1 --json swarm.json' \
  >"$scratch/two" 2>"$scratch/two.err" || fail "mpirun -np 2 zorbinel-swarm failed: $(cat "$scratch/two.err")"
check_same "mpirun -np 2 zorbinel-swarm" "$(swarm_table 2)" "$(rows <"$scratch/two")"

BOUND=60 inside 'zorbinel-plot --help' >"$scratch/plot-help" 2>&1 ||
  fail "zorbinel-plot --help failed: $(head -n 5 "$scratch/plot-help")"
check_same "zorbinel-plot --help" "usage: zorbinel-plot [-h] -o OUTPUT [--title TEXT] [--size WIDTHxHEIGHT]" \
  "$(head -n 1 "$scratch/plot-help")"
# A chart: matplotlib and everything it needs came with the package.
BOUND=180 inside 'cd /root/run && zorbinel-plot swarm.json -o swarm.png' \
  >"$scratch/plot" 2>&1 || fail "zorbinel-plot swarm.json failed: $(tail -n 5 "$scratch/plot")"
[ -s "$root/root/run/swarm.png" ] || fail "zorbinel-plot drew no swarm.png"

# man is not part of a minimal system; with it, the package's pages are found.
BOUND=300 inside 'apt-get install man-db' >"$scratch/man-db.log" 2>&1 ||
  fail "apt-get install man-db failed: $(tail -n 5 "$scratch/man-db.log")"
in_chroot "man -w zorbinel-swarm" 0 "/usr/share/man/man1/zorbinel-swarm.1.gz"$'\n' "" \
  man -w zorbinel-swarm

BOUND=300 inside 'apt-get purge zorbinel' >"$scratch/purge.log" 2>&1 ||
  fail "apt-get purge zorbinel failed: $(tail -n 5 "$scratch/purge.log")"
left=$(cd "$root" && ls -d usr/share/zorbinel usr/share/doc/zorbinel usr/bin/zorbinel* \
       usr/share/man/man1/zorbinel* usr/lib/*/zorbinel 2>/dev/null || true)
check_same "apt-get purge zorbinel leaves nothing of the package" "" "$left"
step "ran the programs and purged the package"
# Only the packages this machine has not kept yet are downloaded next time.
BOUND=120 inside 'apt-get autoclean' >/dev/null 2>&1 || true
finish
