#!/usr/bin/env bash
# The side-by-side performance run: builds a Release tree, makes the data files, runs each
# zorbinel test type next to what it is measured against (the bare system calls, its own other
# layers, LMDB, a smaller file, the stand-in engine loaded from its shared library through
# ZORBINEL_ENGINE against the same engine linked in), alternately over several rounds, and hands the rates to
# bench/summarize.py, which prints the medians and each ratio against its target (the targets
# are in bench/targets.txt). Only ratios taken in the same round count: absolute rates on a
# shared machine prove little alone. Installs nothing: the build names a missing library's
# Debian package (LMDB, Google Benchmark) and stops; without GNU time the memory row says n/a.
#
#   bench/run.sh [--smoke] [--rounds N] [--seconds N] [--huge] [--hot-loop] [--build-dir DIR]
#
#   --smoke      one round of 1 s each on small files (1,000 and 10,000 records): a check that
#                the whole run works, not a measurement
#   --rounds N   rounds of every figure (default 15); ratios are the medians of the rounds
#   --seconds N  run time of each figure in each round (default 1: short runs keep the two
#                figures of a ratio close in time, which matters more here than their length)
#   --huge       also 10,000,000 records in the growth rows, when the disk has room
#   --hot-loop   also run bench/hot_loop.sh on the large file (instructions per iteration
#                under valgrind's callgrind)
#   --build-dir  the Release tree (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/common.sh
source bench/common.sh

rounds=15
run_seconds=1
small_records=1000
large_records=1000000
huge_records=0
build_dir=build-bench
smoke=0
hot_loop=0
common_options="--rounds --seconds --build-dir"
own_option() {
  case "$1" in
    --smoke) smoke=1; rounds=1; run_seconds=1; large_records=10000; taken=1 ;;
    --huge) huge_records=10000000; taken=1 ;;
    --hot-loop) hot_loop=1; taken=1 ;;
  esac
}
read_options "$@"
require_counts "--rounds=$rounds" "--seconds=$run_seconds"

# --- Tools the run needs and does not build: without GNU time the memory row says n/a.
missing_tools=()
have_time=1
if [ ! -x /usr/bin/time ]; then
  have_time=0
  missing_tools+=("GNU time (Debian package time)")
fi
# --- Release build of just the programs the run needs (with link-time optimisation where the
# toolchain has it, as every Release build).
note "building Release in $build_dir"
configure_release "$build_dir"
# The configure step above stops, naming the package, when LMDB is missing.
targets=(zorbinel zorbinel-mkfile zorbinel-standin zorbinel-bare-os zorbinel-lmdb-peer)
cmake --build "$build_dir" -j2 --target "${targets[@]}" >/dev/null
zorbinel="$build_dir/zorbinel"
standin_library="$(cd "$build_dir" && pwd)/libzorbinel-standin.so"
mkfile="$build_dir/zorbinel-mkfile"
bare="$build_dir/zorbinel-bare-os"
peer="$build_dir/zorbinel-lmdb-peer"

# --- Data files, remade only when the tool that makes them is newer.
data_dir="$build_dir/data"
mkdir -p "$data_dir"
data_file() { echo "$data_dir/records-$1.dat"; }
make_data_file() {
  local file
  file="$(data_file "$1")"
  if [ ! -s "$file" ] || [ "$mkfile" -nt "$file" ]; then
    note "making $file"
    "$mkfile" "$file" --records "$1" --force >/dev/null
  fi
}
make_data_file "$small_records"
make_data_file "$large_records"
if [ "$huge_records" -gt 0 ]; then
  # Room for the file (ten times the large one) and as much again to spare.
  need_kib=$(( $(stat -c %s "$(data_file "$large_records")") * 10 * 2 / 1024 ))
  free_kib=$(df -Pk "$data_dir" | awk 'NR == 2 { print $4 }')
  if [ "$free_kib" -gt "$need_kib" ]; then
    make_data_file "$huge_records"
  else
    note "not enough disk for $huge_records records (need $need_kib KiB, have $free_kib KiB)"
    huge_records=0
  fi
fi
small="$(data_file "$small_records")"
large="$(data_file "$large_records")"
huge=""
[ "$huge_records" -gt 0 ] && huge="$(data_file "$huge_records")"

lmdb_env="$data_dir/records-$large_records.lmdb"
if [ ! -s "$lmdb_env/data.mdb" ] || [ "$large" -nt "$lmdb_env/data.mdb" ] ||
   [ "$peer" -nt "$lmdb_env/data.mdb" ]; then
  note "loading $lmdb_env"
  rm -rf "$lmdb_env"
  mkdir -p "$lmdb_env"
  "$peer" load "$large" "$lmdb_env" >/dev/null
fi
# The peer has to hold the very records our engine reads, or the comparison means nothing.
"$peer" check "$large" "$lmdb_env" >/dev/null

# --- The figures. Each id names one command; a round runs them all once.
figure_command() {  # id -> the array `command`
  local s="$run_seconds"
  case "$1" in
    bare11) command=("$bare" "$large" 11 "$s") ;;
    bare12) command=("$bare" "$large" 12 "$s") ;;
    bare1S) command=("$bare" "$small" 1 "$s") ;;
    bare1L) command=("$bare" "$large" 1 "$s") ;;
    z11) command=("$zorbinel" "$large" "/R$s" /T11) ;;
    z12) command=("$zorbinel" "$large" "/R$s" /T12) ;;
    lmdbF) command=("$peer" first "$lmdb_env" "$s") ;;
    lmdbL) command=("$peer" last "$lmdb_env" "$s") ;;
    lib?L) command=(env "ZORBINEL_ENGINE=$standin_library" "$zorbinel" "$large" "/R$s" "/T${1:3:1}") ;;
    t?S) command=("$zorbinel" "$small" "/R$s" "/T${1:1:1}") ;;
    t?L) command=("$zorbinel" "$large" "/R$s" "/T${1:1:1}") ;;
    t?H) command=("$zorbinel" "$huge" "/R$s" "/T${1:1:1}") ;;
  esac
}
# Pairs stand next to each other, so that each ratio's two figures are taken moments apart.
order=(bare11 z11 bare12 z12 bare1L t1L lib1L bare1S t1S)
[ -n "$huge" ] && order+=(t1H)
order+=(lib6L t6L t5L t2L t2S)
[ -n "$huge" ] && order+=(t2H)
order+=(lmdbF t4L t4S)
[ -n "$huge" ] && order+=(t4H)
order+=(lmdbL t3L t3S)
[ -n "$huge" ] && order+=(t3H)

results="$build_dir/bench-results.txt"
: >"$results"
failures="$build_dir/bench-failures.txt"
: >"$failures"

# Every figure runs at the highest priority on one and the same core when the system allows it.
runner=("${one_core[@]}")

run_figure() {  # round id
  local output rate
  figure_command "$2"
  if output="$("${runner[@]}" "${command[@]}" 2>&1)"; then :; fi
  rate="$(printf '%s\n' "$output" | sed -n 's/^Iterations\/s: *\([0-9.]*\).*/\1/p' | tail -1)"
  if [ -n "$rate" ]; then
    echo "$1 $2 $rate" >>"$results"
  else
    echo "$1 $2 none" >>"$results"
    printf '%s (round %s): %s\n' "$2" "$1" "$(printf '%s' "$output" | head -3)" >>"$failures"
  fi
}

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq 1 "$rounds"); do
  note "round $round of $rounds (${#order[@]} figures of $run_seconds s)"
  if [ $((round % 2)) = 1 ]; then
    for id in "${order[@]}"; do run_figure "$round" "$id"; done
  else  # every other round the other way round, so that drift favours no side
    for ((i = ${#order[@]} - 1; i >= 0; i--)); do run_figure "$round" "${order[i]}"; done
  fi
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

# --- Peak memory of a type 2 run on the largest file, next to the bare loop's (same buffer,
# no engine) for scale.
largest="${huge:-$large}"
largest_records=$large_records
[ -n "$huge" ] && largest_records=$huge_records
peak_kib() {  # command...
  /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}
peak_bare=""
summary_options=(--set "small=$small_records" --set "large=$large_records"
                 --set "huge=$huge_records" --set "largest=$largest_records")
if [ "$have_time" = 1 ]; then
  peak="$(peak_kib "$zorbinel" "$largest" /R1 /T2 || true)"
  echo "1 peakT2 ${peak:-none}" >>"$results"
  peak_bare="$(peak_kib "$bare" "$largest" 11 1 || true)"
  order+=(peakT2)
else
  summary_options+=(--missing "peakT2=GNU time missing")
fi

# --- The table.
echo
echo "Zorbinel side-by-side run: $rounds round(s) of $run_seconds s per figure" \
     "($(git rev-parse --short HEAD 2>/dev/null || echo unknown), $(nproc) cores," \
     "load $load_before before, $load_after after)"
[ ${#runner[@]} -gt 0 ] && echo "Each figure ran under: ${runner[*]}"
echo
status=0
/usr/bin/python3 bench/summarize.py "$results" bench/targets.txt \
  --ran "$(IFS=,; echo "${order[*]}")" "${summary_options[@]}" || status=$?
[ -n "$peak_bare" ] && echo "(the bare loop with the same 260,000-byte buffer: $peak_bare KiB)"
if [ ${#missing_tools[@]} -gt 0 ]; then
  echo
  echo "Not measured, for want of: $(IFS=';'; echo "${missing_tools[*]}" | sed 's/;/; /g')"
fi

if [ "$hot_loop" = 1 ]; then
  echo
  bash bench/hot_loop.sh --build-dir "$build_dir/prof" "$large" || status=1
fi

if [ -s "$failures" ]; then
  echo
  echo "Runs that printed no rate:"
  sed 's/^/  /' "$failures"
fi
[ "$smoke" = 1 ] && echo && echo "(smoke run: one short round on small files, not a measurement)"
# A figure that printed no rate is a fault of the programs, not noise; so is a table that could
# not be made.
exit "$status"
