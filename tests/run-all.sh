#!/usr/bin/env bash
# Runs every test suite in turn: each script under tests/ci/ builds what it tests in its own
# build directory, ends with its count ("suite result: P passed, F failed, S skipped", see
# tests/ci/lib/result.sh) and exits non-zero on any failure. Prints each suite's count and
# time, then the total; exits non-zero when any suite failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

passed=0
failed=0
skipped=0
status=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for suite in tests/ci/*.sh; do
  echo "=== ${suite}"
  started=$SECONDS
  bash "$suite" 2>&1 | tee "$log"
  suite_status=${PIPESTATUS[0]}
  counts=$(sed -nE 's/^suite result: ([0-9]+) passed, ([0-9]+) failed, ([0-9]+) skipped$/\1 \2 \3/p' \
           "$log" | tail -n 1)
  read -r p f s <<<"${counts:-0 0 0}"
  # A suite that failed without counting a failure (its build, say) is one failed test; one
  # that passed without a count is one passed test.
  if [ "$suite_status" -ne 0 ] && [ "$f" -eq 0 ]; then
    f=1
  elif [ -z "$counts" ] && [ "$suite_status" -eq 0 ]; then
    p=1
  fi
  [ "$suite_status" -eq 0 ] || status=1
  passed=$((passed + p))
  failed=$((failed + f))
  skipped=$((skipped + s))
  echo "=== ${suite}: ${p} passed, ${f} failed, ${s} skipped ($((SECONDS - started)) s)"
done
summary="${passed} passed, ${failed} failed"
[ "$skipped" -eq 0 ] || summary+=", ${skipped} skipped"
echo "$summary"
exit "$status"
