#!/usr/bin/env bash
# zorbinel-swarm side by side with what it is measured against, alternately over several
# rounds, in one run: one client against zorbinel on the same file (types 2 and 11), two
# clients of type 11 against two bare open/close loops running at once, --progress on against
# off, and the time from launch to the first run. bench/summarize.py prints the medians and
# each ratio against its target (bench/swarm_targets.txt).
#
#   bench/swarm.sh [--rounds N] [--seconds N] [--build-dir DIR]
#
#   --rounds N   rounds of every figure (default 15); ratios are the medians of the rounds
#   --seconds N  run time of each figure in each round (default 1)
#   --build-dir  the Release tree (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/common.sh
source bench/common.sh

rounds=15
run_seconds=1
build_dir=build-bench
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="${2:?}"; shift ;;
    --seconds) run_seconds="${2:?}"; shift ;;
    --build-dir) build_dir="${2:?}"; shift ;;
    -h|--help) usage ;;
    *) echo "bench/swarm.sh: unknown option $1" >&2; usage ;;
  esac
  shift
done
case "$rounds$run_seconds" in
  *[!0-9]*) echo "bench/swarm.sh: --rounds and --seconds take whole numbers" >&2; exit 2 ;;
esac
note "building Release in $build_dir"
configure_release "$build_dir"
cmake --build "$build_dir" -j2 --target zorbinel zorbinel-mkfile zorbinel-bare-os \
  zorbinel-swarm >/dev/null
zorbinel="$build_dir/zorbinel"
swarm="$build_dir/zorbinel-swarm"
bare="$build_dir/zorbinel-bare-os"
data="$build_dir/data/swarm-10000.dat"
mkdir -p "$build_dir/data"
[ -s "$data" ] || "$build_dir/zorbinel-mkfile" "$data" --records 10000 --force >/dev/null

# Unbound ranks, as zorbinel and the bare loops are: the comparison is of the programs, not of
# the launcher's placement.
mpirun=(mpirun -q --oversubscribe --bind-to none)
[ "$(id -u)" = 0 ] && mpirun+=(--allow-run-as-root)
s="$run_seconds"

# As in bench/run.sh: the highest priority when the system allows it, and the one-client
# figures on one and the same core, so that others' builds on this machine steal as little as
# they can. Two-client figures get both cores.
nice_runner=()
if [ "$(nice -n -20 nice 2>/dev/null)" = "-20" ]; then nice_runner+=(nice -n -20); fi
one_core=("${nice_runner[@]}")
if command -v taskset >/dev/null && taskset -c "$(($(nproc) - 1))" true 2>/dev/null; then
  one_core+=(taskset -c "$(($(nproc) - 1))")
fi

rate_of_zorbinel() { sed -n 's/^Iterations\/s: *\([0-9.]*\).*/\1/p' | tail -1; }
rate_of_swarm() { awk 'NR == 4 { print $3 }'; }  # the run row's aggregate rate

# Milliseconds from the start of a command to the first line of its standard output that
# matches a pattern (the swarm's header comes right before the clients' barrier).
ms_to_line() {  # pattern command...
  local pattern="$1" start
  shift
  start=$(date +%s%N)
  "$@" 2>/dev/null | { grep -m1 -q "$pattern" && echo $((($(date +%s%N) - start) / 1000000)); cat >/dev/null; }
}

# Iterations per second of processor time (user and system, of mpirun and every rank): what
# --progress costs in work, which the load of others on this machine does not blur as it
# blurs wall-clock rates.
per_cpu_second() {  # command...
  local times iterations
  times=$(mktemp)
  iterations=$(/usr/bin/time -f "%U %S" -o "$times" "$@" 2>/dev/null | awk 'NR == 4 { print $2 }')
  awk -v n="$iterations" '{ if (n != "" && $1 + $2 > 0) printf "%.1f\n", n / ($1 + $2) }' "$times"
  rm -f "$times"
}

figure() {  # id -> its value on standard output
  local one=("${one_core[@]}") two=("${nice_runner[@]}")
  case "$1" in
    z2) "${one[@]}" "$zorbinel" "$data" "/R$s" /T2 2>/dev/null | rate_of_zorbinel ;;
    s2) "${one[@]}" "${mpirun[@]}" -np 1 "$swarm" "$data" --type 2 --seconds "$s" |
          rate_of_swarm ;;
    z11) "${one[@]}" "$zorbinel" "$data" "/R$s" /T11 2>/dev/null | rate_of_zorbinel ;;
    s11) "${one[@]}" "${mpirun[@]}" -np 1 "$swarm" "$data" --type 11 --seconds "$s" |
           rate_of_swarm ;;
    bare11x2)
      local first second
      first=$(mktemp) second=$(mktemp)
      "${two[@]}" "$bare" "$data" 11 "$s" >"$first" &
      "${two[@]}" "$bare" "$data" 11 "$s" >"$second" &
      wait
      cat "$first" "$second" | sed -n 's/^Iterations\/s: *\([0-9.]*\).*/\1/p' |
        awk '{ sum += $1 } END { if (NR == 2) printf "%.3f\n", sum }'
      rm -f "$first" "$second" ;;
    s11x2) "${two[@]}" "${mpirun[@]}" -np 2 "$swarm" "$data" --type 11 --seconds "$s" |
             rate_of_swarm ;;
    sn2) "${two[@]}" "${mpirun[@]}" -np 2 "$swarm" "$data" --type 2 --seconds "$s" |
           rate_of_swarm ;;
    sp2) "${two[@]}" "${mpirun[@]}" -np 2 "$swarm" "$data" --type 2 --seconds "$s" --progress \
           2>/dev/null | rate_of_swarm ;;
    sn2cpu) per_cpu_second "${two[@]}" "${mpirun[@]}" -np 2 "$swarm" "$data" --type 2 \
              --seconds "$s" ;;
    sp2cpu) per_cpu_second "${two[@]}" "${mpirun[@]}" -np 2 "$swarm" "$data" --type 2 \
              --seconds "$s" --progress ;;
    launchz) ms_to_line 'Starting\.\.\.' "${one[@]}" stdbuf -oL "$zorbinel" "$data" /R1 /T2 ;;
    launch1) ms_to_line '^clients ' "${one[@]}" "${mpirun[@]}" -np 1 "$swarm" "$data" --type 2 \
               --seconds 1 ;;
    launch2) ms_to_line '^clients ' "${two[@]}" "${mpirun[@]}" -np 2 "$swarm" "$data" --type 2 \
               --seconds 1 ;;
  esac
}

order=(z2 s2 z11 s11 bare11x2 s11x2 sn2 sp2 sn2cpu sp2cpu launchz launch1 launch2)
results="$build_dir/swarm-results.txt"
: >"$results"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq 1 "$rounds"); do
  note "round $round of $rounds"
  ids=("${order[@]}")
  if [ $((round % 2)) = 0 ]; then  # every other round the other way round
    ids=()
    for ((i = ${#order[@]} - 1; i >= 0; i--)); do ids+=("${order[i]}"); done
  fi
  for id in "${ids[@]}"; do
    value="$(figure "$id" || true)"
    echo "$round $id ${value:-none}" >>"$results"
  done
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "zorbinel-swarm side-by-side run: $rounds round(s) of $run_seconds s per figure" \
     "($(git rev-parse --short HEAD 2>/dev/null || echo unknown), $(nproc) cores," \
     "load $load_before before, $load_after after)"
[ ${#one_core[@]} -gt 0 ] && echo "One-client figures ran under: ${one_core[*]}"
echo
/usr/bin/python3 bench/summarize.py "$results" bench/swarm_targets.txt \
  --ran "$(IFS=,; echo "${order[*]}")"
