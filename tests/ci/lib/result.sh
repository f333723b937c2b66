# shellcheck shell=bash
# Sourced by the suites under tests/ci/: the count line that each suite ends with, and that
# tests/run-all.sh adds up over the suites:
#   suite result: P passed, F failed, S skipped

suite_result() {  # passed failed [skipped]
  echo "suite result: $1 passed, $2 failed, ${3:-0} skipped"
}

# Runs ctest with these arguments, its output shown as it comes, then prints the suite's count
# from ctest's summary: each CTest test is one test. ctest counts a skipped test (exit status
# 77 of the install tests) among the passed ones; here it is told apart. Returns ctest's
# status.
run_ctest() {
  local log status=0 total failed skipped
  log=$(mktemp)
  ctest "$@" 2>&1 | tee "$log" || status=$?
  total=$(sed -nE 's/^[0-9]+% tests passed, [0-9]+ tests? failed out of ([0-9]+)$/\1/p' "$log")
  failed=$(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of [0-9]+$/\1/p' "$log")
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \((Skipped|Disabled)\)$' "$log" || true)
  rm -f "$log"
  if [ -z "$total" ]; then
    echo "ctest ran no tests"
    suite_result 0 1
    return 1
  fi
  suite_result $((total - failed - skipped)) "$failed" "$skipped"
  return "$status"
}
