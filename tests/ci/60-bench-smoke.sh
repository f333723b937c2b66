#!/usr/bin/env bash
# The side-by-side performance run as a smoke run: it has to build, make its data files, run
# every figure and print the whole table. Nothing here judges a rate or a ratio.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/ci/lib/result.sh
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
bash bench/run.sh --smoke --build-dir build-bench-smoke | tee "$out"
for heading in '^figure (iterations/s)' '^ratio (median of rounds)' '^Peak memory'; do
  grep -q "$heading" "$out" || { echo "bench smoke: no '$heading' in the table" >&2; exit 1; }
done

# The data file tool beside dd, one small round: the script has to build, write both files and
# print its table.
bash bench/mkfile_throughput.sh --records 20000 --rounds 1 --build-dir build-bench-smoke \
  | tee "$out"
for heading in '^figure (MB/s)' '^ratio (median of rounds)' 'peak memory'; do
  grep -q "$heading" "$out" || { echo "bench smoke: no '$heading' in the mkfile table" >&2; exit 1; }
done

# The swarm's timelines, 16 clients of a minute: the program has to build, merge, write its .hlog
# and print the table with both memory limits.
bash bench/timeline.sh --rounds 1 --clients 16 --intervals 60 --build-dir build-bench-smoke \
  | tee "$out"
for heading in '^figure ' 'One client holding 60 intervals, peak memory' \
               'Rank 0 merging 16 clients'; do
  grep -q "$heading" "$out" || { echo "bench smoke: no '$heading' in the timeline table" >&2; exit 1; }
done
suite_result 3 0  # each script that ran and printed its whole table is one test
