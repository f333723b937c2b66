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
if ! command -v valgrind >/dev/null; then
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
# The runs under callgrind; bench/hot_loop_table.py makes the tables of their files.
print_hot_loop() {  # file
  configure_release "$build_dir" -DCMAKE_CXX_FLAGS=-g
  cmake --build "$build_dir" -j2 --target zorbinel >/dev/null
  local work="$build_dir/callgrind" t
  mkdir -p "$work"
  callgrind_run "$work/t0.out" "$1" /R1 /T0
  for t in 6 5 2 3 4 1; do callgrind_run "$work/t$t.out" "$1" /R1 "/T$t"; done
  /usr/bin/python3 bench/hot_loop_table.py "$work" "$(basename "$1")" "$PWD"
}
print_hot_loop "$file"
