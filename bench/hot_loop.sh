#!/usr/bin/env bash
# Instructions per iteration of zorbinel's test types 6, 5, 2, 3, 4 and 1 under valgrind's
# callgrind, split into the engine's share and zorbinel's, and where one iteration of types 6,
# 2 and 1 goes function by function. Counts do not depend on the machine's load, unlike rates.
#
#   bench/hot_loop.sh [--build-dir DIR] FILE
#
#   FILE         a data file made by zorbinel-mkfile (bench/run.sh passes its large one)
#   --build-dir  the Release tree built with -g for the count (default build-bench/prof)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/common.sh
source bench/common.sh

build_dir=build-bench/prof
file=""
common_options="--build-dir"
own_option() {
  case "$1" in
    -*) ;;
    *) [ -z "$file" ] || usage; file="$1"; taken=1 ;;
  esac
}
read_options "$@"
[ -n "$file" ] || usage
if [ ! -r "$file" ]; then
  echo "bench/hot_loop.sh: cannot read $file" >&2
  exit 2
fi
if ! command -v valgrind >/dev/null || ! command -v callgrind_annotate >/dev/null; then
  echo "Instructions per iteration: n/a (valgrind missing: Debian package valgrind)"
  exit 0
fi
# The hot loop: instructions of one iteration under callgrind. A run of /T0 (start-up,
# banner, time stamps and Reset, no iteration) is the baseline taken off every figure; the
# engine's share is what the calls into its entry point cost.
callgrind_run() {  # output-file zorbinel-arguments...
  local out="$1"
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out" "$build_dir/zorbinel" "$@" \
    >/dev/null 2>&1 || true
}
# Calls into the entry point, their inclusive cost, and the program's total.
engine_calls() {
  awk '
    function resolve(text,   id, rest) {
      if (match(text, /^\([0-9]+\)/)) {
        id = substr(text, 1, RLENGTH); rest = substr(text, RLENGTH + 2)
        if (rest != "") names[id] = rest
        return names[id]
      }
      return text
    }
    /^fn=/ { resolve(substr($0, 4)); next }
    /^cfn=/ { callee = resolve(substr($0, 5)); next }
    /^calls=/ { split(substr($0, 7), c, " "); pending = c[1]; next }
    pending != "" { if (callee ~ /StandInEngineCall/) { calls += pending; cost += $2 }
                    pending = ""; next }
    /^(totals|summary):/ { total = $2 }
    END { printf "%d %d %d\n", calls, cost, total }' "$1"
}
# Self cost of each function, one "cost name" line each.
self_costs() {
  callgrind_annotate --show-percs=no --threshold=100 --auto=no "$1" 2>/dev/null |
    awk '/^-+$/ { rule++; next }
         rule >= 6 && $1 ~ /^[0-9,]+$/ {
           cost = $1; gsub(",", "", cost); $1 = ""
           name = $0; sub(/^ +/, "", name); sub(/ \[[^]]*\]$/, "", name)
           sub(/^.*\/(sysdeps|string)\/.*\//, "libc/", name)
           sub(/^.*\/include-roots\/[^\/]*\//, "", name)
           gsub(/\(anonymous namespace\)::/, "", name); sub(/\(.*/, "", name)
           sum[name] += cost }
         END { for (n in sum) print sum[n], n }'
}
# Types 2 to 6 call the entry point once per iteration, with the Open before the loop and the
# Reset after it; type 1 twice (Open, Close), with the Reset after.
calls_per_iteration() { if [ "$1" = 1 ]; then echo 2; else echo 1; fi; }
iterations_of() {  # type calls
  if [ "$1" = 1 ]; then echo $((($2 - 1) / 2)); else echo $(($2 - 2)); fi
}
print_hot_loop() {  # file
  configure_release "$build_dir" -DCMAKE_CXX_FLAGS=-g
  cmake --build "$build_dir" -j2 --target zorbinel >/dev/null
  local work="$build_dir/callgrind"
  mkdir -p "$work"
  callgrind_run "$work/t0.out" "$1" /R1 /T0
  local base_total
  base_total="$(engine_calls "$work/t0.out" | cut -d' ' -f3)"
  self_costs "$work/t0.out" >"$work/t0.self"
  echo "Instructions per iteration under callgrind (/R1 on $(basename "$1"); start-up taken" \
       "off by a /T0 run):"
  printf '%-34s %10s %10s %10s %14s\n' "test type" total engine "zorbinel's" "iterations"
  local t calls cost total iterations
  for t in 6 5 2 3 4 1; do
    callgrind_run "$work/t$t.out" "$1" /R1 "/T$t"
    read -r calls cost total < <(engine_calls "$work/t$t.out")
    iterations="$(iterations_of "$t" "$calls")"
    if [ "$iterations" -le 0 ]; then
      printf '%-34s %10s\n' "/T$t" "failed"
      continue
    fi
    awk -v t="$t" -v c="$cost" -v tot="$total" -v b="$base_total" -v n="$iterations" \
      -v calls="$calls" -v k="$(calls_per_iteration "$t")" \
      'BEGIN { e = c / calls * k; all = (tot - b) / n
               printf "%-34s %10.1f %10.1f %10.1f %14d\n", "/T" t, all, e, all - e, n }'
  done
  for t in 6 2 1; do
    read -r calls cost total < <(engine_calls "$work/t$t.out")
    echo
    echo "Where one /T$t iteration goes (instructions, functions of 1 or more):"
    self_costs "$work/t$t.out" | awk -v n="$(iterations_of "$t" "$calls")" '
      NR == FNR { base[substr($0, index($0, " ") + 1)] = $1; next }
      { name = substr($0, index($0, " ") + 1); per = ($1 - base[name]) / n
        if (per >= 1) printf "  %8.1f  %s\n", per, name }' "$work/t0.self" - | sort -rn
  done
}
print_hot_loop "$file"
