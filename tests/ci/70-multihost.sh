#!/usr/bin/env bash
# zorbinel-swarm across four simulated hosts launched over ssh against a file server they
# mount over sshfs (tests/multihost/). As root; each test skips with its reason where network
# namespaces, FUSE or sshd cannot be had. Everything it makes is removed at its end.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/ci/lib/result.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORBINEL_WERROR=ON >/dev/null
cmake --build build -j2 --target zorbinel-swarm zorbinel-mkfile
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# The launches inside are bounded one by one; this bounds the whole, set-up and removal too.
ZORBINEL_SWARM_BIN="$PWD/build/zorbinel-swarm" ZORBINEL_MKFILE_BIN="$PWD/build/zorbinel-mkfile" \
  MPIRUN_BIN="$(command -v mpirun)" ZORBINEL_SIM_NAME=zorbinel-multihost PYTHONDONTWRITEBYTECODE=1 \
  timeout -k 10 180 /usr/bin/python3 -m pytest -q -p no:cacheprovider -rs \
  --basetemp="$PWD/build/multihost-files" tests/multihost 2>&1 | tee "$log" || status=$?
# pytest's closing line: "3 passed, 1 skipped in 20.1s" (with -q).
summary=$(grep -E '^(=+ )?[0-9]+ (passed|failed|skipped)' "$log" | tail -n 1)
count() { sed -nE "s/.*\b([0-9]+) $1.*/\1/p" <<<"$summary"; }
passed=$(count passed)
failed=$(count failed)
skipped=$(count skipped)
if [ "$status" -ne 0 ] && [ "${failed:-0}" -eq 0 ]; then failed=1; fi
suite_result "${passed:-0}" "${failed:-0}" "${skipped:-0}"
exit "$status"
