#!/usr/bin/env bash
# The swarm's timelines at the size of a long launch, without MPI: one client recording and
# closing an hour of 1-second intervals, and rank 0 merging 1,024 such clients' timelines one at
# a time as they arrive (bench/timeline/timeline_bench.cpp, which says how the latencies are
# made realistic). bench/summarize.py prints the medians of the rounds, with min..max, against
# the limits of bench/timeline_targets.txt: at most 32 MiB for a client, 64 MiB for rank 0.
# Times are processor time, which the load of others on a shared machine does not stretch.
#
#   bench/timeline.sh [--rounds N] [--clients N] [--intervals N] [--build-dir DIR]
#
#   --rounds N     rounds of each figure (default 3; a round of 1,024 clients takes about 40 s)
#   --clients N    clients merged by rank 0 (default 1024)
#   --intervals N  intervals of 1 s per client (default 3600: an hour)
#   --build-dir  the Release tree (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/common.sh
source bench/common.sh

rounds=3
clients=1024
intervals=3600
build_dir=build-bench
common_options="--rounds --build-dir"
own_option() {
  case "$1" in
    --clients) clients="${2:?}"; taken=2 ;;
    --intervals) intervals="${2:?}"; taken=2 ;;
  esac
}
read_options "$@"
require_counts "--rounds=$rounds" "--clients=$clients" "--intervals=$intervals"
note "building Release in $build_dir"
configure_release "$build_dir"
if ! cmake --build "$build_dir" -j2 --target zorbinel-timeline-bench >/dev/null; then
  echo "$script_name: zorbinel-timeline-bench did not build (it comes with zorbinel-swarm:" \
       "openmpi-bin libopenmpi-dev nlohmann-json3-dev zlib1g-dev)" >&2
  exit 1
fi
bench="$build_dir/zorbinel-timeline-bench"

results="$build_dir/timeline-results.txt"
: >"$results"
# Each figure's lines ("NAME VALUE") with the round in front; a run that failed says none.
run_round() {  # round mode options...
  local round="$1" output
  shift
  if output=$("${one_core[@]}" "$bench" "$@"); then
    sed "s/^/$round /" <<<"$output" >>"$results"
  else
    echo "$round $1.failed none" >>"$results"
  fi
}

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq 1 "$rounds"); do
  note "round $round of $rounds"
  run_round "$round" one-client --intervals "$intervals"
  run_round "$round" merge --clients "$clients" --intervals "$intervals"
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "Timelines: $clients clients x $intervals intervals of 1 s, $rounds round(s)" \
     "($(git rev-parse --short HEAD 2>/dev/null || echo unknown), $(nproc) cores," \
     "load $load_before before, $load_after after)"
[ ${#one_core[@]} -gt 0 ] && echo "Ran under: ${one_core[*]}"
echo
ran=$(awk '{print $2}' "$results" | sort -u | paste -sd, -)
/usr/bin/python3 bench/summarize.py "$results" bench/timeline_targets.txt --ran "$ran" \
  --set "clients=$clients" --set "intervals=$intervals" --heading "figure"
