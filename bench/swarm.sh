#!/usr/bin/env bash
# zorbinel-swarm side by side with what it is measured against, alternately over several
# rounds, in one run: one client against zorbinel on the same file (types 2 and 11), two
# clients of type 11 against two bare open/close loops running at once, --progress on against
# off, timelines of 1-second intervals (--hlog) on against off for 2 clients of types 2 and 11,
# each iteration timed against each batch (types 1, 11 and 12), a fixed rate at half and at
# twice the closed-loop rate of two clients of type 11, and the time from launch to the first
# run. bench/summarize.py prints the medians and each ratio against its target
# (bench/swarm_targets.txt).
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
common_options="--rounds --seconds --build-dir"
read_options "$@"
require_counts "--rounds=$rounds" "--seconds=$run_seconds"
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

rate_of_zorbinel() { sed -n 's/^Iterations\/s: *\([0-9.]*\).*/\1/p' | tail -1; }

# A figure of the swarm's first run from its table: iterations or rate. The table, not the JSON
# document, since --json turns timelines on, and most figures are measured without them.
table_figure() {  # field < table
  local column
  case "$1" in iterations) column=2 ;; rate) column=3 ;; esac
  awk -v column="$column" '/^clients /{ getline; print $column; exit }'
}

# One result line per figure (per part, for a figure that summarize.py adds up or divides:
# bench/swarm_targets.txt).
swarm_result() {  # round id field command...
  local round="$1" id="$2" field="$3" figure
  shift 3
  figure=$("$@" 2>/dev/null | table_figure "$field" || true)
  echo "$round $id ${figure:-none}"
}

# The same with the timelines on: 1-second intervals (the default with --hlog), merged on rank 0
# and written as an interval log.
swarm_timeline_result() {  # round id field command...
  local round="$1" id="$2" field="$3" hlog
  shift 3
  hlog=$(mktemp)
  swarm_result "$round" "$id" "$field" "$@" --hlog "$hlog"
  rm -f "$hlog"
}

# Milliseconds from the start of a command to the first line of its standard output that
# matches a pattern (the swarm's header comes right before the clients' barrier).
ms_to_line() {  # pattern command...
  local pattern="$1" start
  shift
  start=$(date +%s%N)
  "$@" 2>/dev/null | { grep -m1 -q "$pattern" && echo $((($(date +%s%N) - start) / 1000000)); cat >/dev/null; }
}

# The processor time (user and system, of mpirun and every rank) of a swarm run beside its
# iterations, for what --progress costs in work, which the load of others on this machine
# does not blur as it blurs wall-clock rates. summarize.py divides the one by the other.
cpu_results() {  # round id command...
  local round="$1" id="$2" times iterations user system
  shift 2
  times=$(mktemp)
  iterations=$(/usr/bin/time -f "%U %S" -o "$times" "$@" 2>/dev/null |
               table_figure iterations || true)
  # A command that fails has GNU time write a line of its own before the figures.
  read -r user system < <(tail -n 1 "$times") || true
  echo "$round $id.iterations ${iterations:-none}"
  echo "$round $id.cpu ${user:-none}"
  echo "$round $id.cpu ${system:-none}"
  rm -f "$times"
}

# A fixed-rate run's achieved and target rate, its p99 schedule lag in microseconds, and
# whether it kept up (1) or said it could not (0), from the JSON document (which turns
# 1-second intervals on: a fixed rate's figures do not depend on what its loop costs).
rate_results() {  # round id command...
  local round="$1" id="$2" document
  shift 2
  document=$(mktemp)
  "$@" --json "$document" >/dev/null 2>&1 || true
  /usr/bin/python3 - "$document" "$round" "$id" <<'PYTHON' || echo "$round $id.achieved none"
import json, sys
run = json.load(open(sys.argv[1]))["runs"][0]
round_number, figure = sys.argv[2], sys.argv[3]
print(f"{round_number} {figure}.achieved {run['rate']}")
print(f"{round_number} {figure}.target {run['target_rate']}")
print(f"{round_number} {figure}.lag {run['schedule_lag']['p99'] / 1000}")
print(f"{round_number} {figure}.kept {int(run['kept_up'])}")
PYTHON
  rm -f "$document"
}

results_of() {  # round id -> its result lines on standard output
  local round="$1" one=("${one_core[@]}") two=("${nice_runner[@]}")
  local np1=("${mpirun[@]}" -np 1 "$swarm" "$data") np2=("${mpirun[@]}" -np 2 "$swarm" "$data")
  case "$2" in
    z2) echo "$round z2 $("${one[@]}" "$zorbinel" "$data" "/R$s" /T2 2>/dev/null |
                         rate_of_zorbinel)" ;;
    s2) swarm_result "$round" s2 rate "${one[@]}" "${np1[@]}" --type 2 --seconds "$s" ;;
    z11) echo "$round z11 $("${one[@]}" "$zorbinel" "$data" "/R$s" /T11 2>/dev/null |
                           rate_of_zorbinel)" ;;
    s11) swarm_result "$round" s11 rate "${one[@]}" "${np1[@]}" --type 11 --seconds "$s" ;;
    bare11x2)  # two lines: summarize.py adds them up
      local first second
      first=$(mktemp) second=$(mktemp)
      "${two[@]}" "$bare" "$data" 11 "$s" >"$first" &
      "${two[@]}" "$bare" "$data" 11 "$s" >"$second" &
      wait
      echo "$round bare11x2 $(rate_of_zorbinel <"$first")"
      echo "$round bare11x2 $(rate_of_zorbinel <"$second")"
      rm -f "$first" "$second" ;;
    s11x2) swarm_result "$round" s11x2 rate "${two[@]}" "${np2[@]}" --type 11 --seconds "$s" ;;
    sn2) swarm_result "$round" sn2 rate "${two[@]}" "${np2[@]}" --type 2 --seconds "$s" ;;
    si2) swarm_timeline_result "$round" si2 rate "${two[@]}" "${np2[@]}" --type 2 \
           --seconds "$s" ;;
    si11x2) swarm_timeline_result "$round" si11x2 rate "${two[@]}" "${np2[@]}" --type 11 \
              --seconds "$s" ;;
    sp2) swarm_result "$round" sp2 rate "${two[@]}" "${np2[@]}" --type 2 --seconds "$s" \
           --progress ;;
    sn2cpu) cpu_results "$round" sn2cpu "${two[@]}" "${np2[@]}" --type 2 --seconds "$s" ;;
    sp2cpu) cpu_results "$round" sp2cpu "${two[@]}" "${np2[@]}" --type 2 --seconds "$s" \
              --progress ;;
    si2cpu | si11x2cpu)
      local hlog type=2
      [ "$2" = si11x2cpu ] && type=11
      hlog=$(mktemp)
      cpu_results "$round" "$2" "${two[@]}" "${np2[@]}" --type "$type" --seconds "$s" \
        --hlog "$hlog"
      rm -f "$hlog" ;;
    sn11x2cpu) cpu_results "$round" sn11x2cpu "${two[@]}" "${np2[@]}" --type 11 \
                 --seconds "$s" ;;
    b1 | b11 | b12) swarm_result "$round" "$2" rate "${one[@]}" "${np1[@]}" --type "${2#b}" \
                      --seconds "$s" --latency batch ;;
    o1 | o11 | o12) swarm_result "$round" "$2" rate "${one[@]}" "${np1[@]}" --type "${2#o}" \
                      --seconds "$s" --latency op ;;
    fr) rate_results "$round" fr "${two[@]}" "${np2[@]}" --type 11 --seconds "$s" \
          --rate "$half_rate" ;;
    fr2x) rate_results "$round" fr2x "${two[@]}" "${np2[@]}" --type 11 --seconds "$s" \
            --rate "$double_rate" ;;
    launchz) echo "$round launchz $(ms_to_line 'Starting\.\.\.' "${one[@]}" stdbuf -oL \
                                     "$zorbinel" "$data" /R1 /T2)" ;;
    launch1) echo "$round launch1 $(ms_to_line '^clients ' "${one[@]}" "${np1[@]}" --type 2 \
                                     --seconds 1)" ;;
    launch2) echo "$round launch2 $(ms_to_line '^clients ' "${two[@]}" "${np2[@]}" --type 2 \
                                     --seconds 1)" ;;
  esac
}

# The fixed rates are set from one closed-loop run of two clients of type 11 before the rounds.
closed_rate=$("${nice_runner[@]}" "${mpirun[@]}" -np 2 "$swarm" "$data" --type 11 \
                --seconds "$s" --latency batch 2>/dev/null | table_figure rate || true)
half_rate=$(/usr/bin/python3 -c "print(round(${closed_rate:-0} / 2))")
double_rate=$(/usr/bin/python3 -c "print(round(${closed_rate:-0} * 2))")
[ "$half_rate" -gt 0 ] || { echo "bench/swarm.sh: the closed-loop run gave no rate" >&2; exit 1; }
note "closed loop, 2 clients of type 11: $closed_rate/s; fixed rates $half_rate/s and $double_rate/s"

order=(z2 s2 z11 s11 bare11x2 s11x2 si11x2 sn2 si2 sp2 sn2cpu sp2cpu si2cpu sn11x2cpu si11x2cpu
       b1 o1 b11 o11 b12 o12 fr fr2x launchz launch1 launch2)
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
    # A figure that printed nothing says none.
    results_of "$round" "$id" | sed 's/^\([0-9]* [^ ]*\) *$/\1 none/' >>"$results"
  done
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "zorbinel-swarm side-by-side run: $rounds round(s) of $run_seconds s per figure" \
     "($(git rev-parse --short HEAD 2>/dev/null || echo unknown), $(nproc) cores," \
     "load $load_before before, $load_after after)"
[ ${#one_core[@]} -gt 0 ] && echo "One-client figures ran under: ${one_core[*]}"
echo
ran=()
for id in "${order[@]}"; do
  case "$id" in
    fr | fr2x) ran+=("$id.achieved" "$id.target" "$id.lag" "$id.kept") ;;
    *) ran+=("$id") ;;
  esac
done
/usr/bin/python3 bench/summarize.py "$results" bench/swarm_targets.txt \
  --ran "$(IFS=,; echo "${ran[*]}")" --set "half=$half_rate" --set "double=$double_rate"
