#!/usr/bin/env bash
# tests/run-all.sh adds up the suites' counts: run in a copy whose tests/ci/ holds stand-in
# suites (one running a real ctest with a passing, a skipped and a failing test, one with a
# count of its own, one failing before it counts, one passing without a count), it prints
# each suite's count and the total, and its exit status tells whether any suite failed.
#   run_all_counts.sh SOURCE_DIR CTEST
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
source_dir=$1 ctest=$2

copy=$scratch/tree
mkdir -p "$copy/tests/ci/lib" "$copy/ctest"
cp "$source_dir/tests/run-all.sh" "$copy/tests/"
cp "$source_dir/tests/ci/lib/result.sh" "$copy/tests/ci/lib/"
cat >"$copy/ctest/CTestTestfile.cmake" <<'TESTS'
add_test(passes "true")
add_test(skips "sh" "-c" "exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)
add_test(fails "false")
TESTS
suite() {  # name body
  # shellcheck disable=SC2016  # the stand-in suite's own text, expanded when it runs
  printf '#!/usr/bin/env bash\nset -euo pipefail\ncd "$(dirname "$0")/../.."\n%s\n' "$2" \
    >"$copy/tests/ci/$1"
}
suite 10-ctest.sh "source tests/ci/lib/result.sh
PATH=\"${ctest%/*}:\$PATH\" run_ctest --test-dir ctest"
suite 20-counted.sh 'echo "suite result: 5 passed, 0 failed, 0 skipped"'
suite 30-broken.sh 'echo "the build failed"; exit 2'
suite 40-uncounted.sh 'echo "all fine"'

summary() {  # the lines of run-all's that give counts, times blanked
  grep -E '^(=== .*: [0-9]+ passed|[0-9]+ passed)' | sed -E 's/ \([0-9]+ s\)$//'
}
status=0
(cd "$copy" && BOUND=120 bounded bash tests/run-all.sh) >"$scratch/out" 2>&1 || status=$?
check_same "run-all's exit status with failing suites" 1 "$status"
check_same "run-all's counts with failing suites" "=== tests/ci/10-ctest.sh: 1 passed, 1 failed, 1 skipped
=== tests/ci/20-counted.sh: 5 passed, 0 failed, 0 skipped
=== tests/ci/30-broken.sh: 0 passed, 1 failed, 0 skipped
=== tests/ci/40-uncounted.sh: 1 passed, 0 failed, 0 skipped
7 passed, 2 failed, 1 skipped" "$(summary <"$scratch/out")"

rm "$copy/tests/ci/10-ctest.sh" "$copy/tests/ci/30-broken.sh"
status=0
(cd "$copy" && BOUND=120 bounded bash tests/run-all.sh) >"$scratch/out" 2>&1 || status=$?
check_same "run-all's exit status when every suite passes" 0 "$status"
check_same "run-all's total when every suite passes" "6 passed, 0 failed" \
  "$(summary <"$scratch/out" | tail -n 1)"
finish
