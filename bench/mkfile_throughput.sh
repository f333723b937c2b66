#!/usr/bin/env bash
# zorbinel-mkfile's write rate beside the raw rate of the same disk: in each round the tool
# writes a file of N records and `dd if=/dev/zero bs=1M conv=fsync` writes as many bytes, in
# alternating order, into the same folder; bench/summarize.py prints the medians with min..max
# and the tool's rate over dd's (the ratio of each round, then their median) against 0.8, and
# the tool's peak memory (GNU time). Both end only when their bytes are on the disk (dd by
# its fsync, the tool by writing past the system's cache and its own fsync), so both rates
# include the disk. On a machine that others share, rates swing from run to run: only ratios
# taken in the same round count.
#
#   bench/mkfile_throughput.sh [--records N] [--rounds N] [--dir DIR] [--build-dir DIR]
#
#   --records N  records of 100 bytes in each file (default 5000000: 613 MB)
#   --rounds N   rounds (default 5)
#   --dir DIR    the folder written to, on the disk to measure (default BUILD-DIR/mkfile-rate);
#                it needs room for one file
#   --build-dir  the Release tree (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/common.sh
source bench/common.sh

records=5000000
rounds=5
dir=""
build_dir=build-bench
common_options="--rounds --build-dir"
own_option() {
  case "$1" in
    --records) records="${2:?}"; taken=2 ;;
    --dir) dir="${2:?}"; taken=2 ;;
  esac
}
read_options "$@"
require_counts "--records=$records" "--rounds=$rounds"
if [ ! -x /usr/bin/time ]; then
  echo "bench/mkfile_throughput.sh: needs GNU time (Debian package time)" >&2
  exit 2
fi
[ -n "$dir" ] || dir="$build_dir/mkfile-rate"

note "building zorbinel-mkfile (Release) in $build_dir"
configure_release "$build_dir"
cmake --build "$build_dir" -j2 --target zorbinel-mkfile >/dev/null
mkfile="$build_dir/zorbinel-mkfile"

mkdir -p "$dir"
file="$dir/rate.dat"
work=$(mktemp -d)
trap 'rm -rf "$work" "$file"' EXIT
results="$work/results"

# The file's size, from what a first, untimed run prints (4096-byte pages for 100-byte records).
rm -f "$file"
pages=$("$mkfile" "$file" --records "$records" | sed -n 's/.*, \([0-9]*\) pages\{0,1\} of 4096 bytes$/\1/p')
rm -f "$file"
[ -n "$pages" ] || { echo "bench/mkfile_throughput.sh: zorbinel-mkfile failed" >&2; exit 1; }
bytes=$((pages * 4096))
megabytes=$(( (bytes + 999999) / 1000000 ))
# dd writes whole MiB; the remainder is too small to matter for the rate.
dd_blocks=$(( (bytes + 1048575) / 1048576 ))

# Nanoseconds of wall time of a command (GNU time's own figure has only hundredths); peak
# memory in KiB, from GNU time, into $work/rss.
timed() {
  local start end rss
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
    cat "$work/err" >&2
    return 1
  }
  end=$(date +%s%N)
  read -r rss <"$work/time"
  echo "$rss" >"$work/rss"
  echo $((end - start))
}

# The bytes written and the time taken, raw: summarize.py makes the MB/s (mkfile_targets.txt).
run_mkfile() {
  rm -f "$file"
  local ns
  ns=$(timed "$mkfile" "$file" --records "$records") || { echo "$1 mk.ns none" >>"$results"; return; }
  printf '%s mk.bytes %s\n%s mk.ns %s\n%s mkrss %s\n' "$1" "$bytes" "$1" "$ns" "$1" \
    "$(cat "$work/rss")" >>"$results"
  rm -f "$file"
}

run_dd() {
  rm -f "$file"
  local ns
  ns=$(timed dd if=/dev/zero of="$file" bs=1M count="$dd_blocks" conv=fsync) ||
    { echo "$1 dd.ns none" >>"$results"; return; }
  printf '%s dd.bytes %s\n%s dd.ns %s\n' "$1" "$bytes" "$1" "$ns" >>"$results"
  rm -f "$file"
}

load_before=$(cut -d' ' -f1 /proc/loadavg 2>/dev/null || echo unknown)
for round in $(seq 1 "$rounds"); do
  note "round $round of $rounds"
  # Alternating which goes first keeps a trend of the machine's load from favouring one.
  if [ $((round % 2)) = 1 ]; then
    run_mkfile "$round"; run_dd "$round"
  else
    run_dd "$round"; run_mkfile "$round"
  fi
done
load_after=$(cut -d' ' -f1 /proc/loadavg 2>/dev/null || echo unknown)

echo
echo "zorbinel-mkfile beside dd: $rounds round(s) of $records records ($bytes bytes) in $dir" \
     "($(git rev-parse --short HEAD 2>/dev/null || echo unknown), $(nproc) cores," \
     "load $load_before before, $load_after after)"
echo
/usr/bin/python3 bench/summarize.py "$results" bench/mkfile_targets.txt --ran mk,dd,mkrss \
  --set "records=$records" --set "megabytes=$megabytes" --heading "figure (MB/s)"
