#!/usr/bin/env bash
# The Debian package made from the native build, installed into a freshly bootstrapped Debian
# 12 as the README tells, its programs run there, and purged (tests/install/fresh_system.sh).
# Runs as root only, with debootstrap and Debian's mirror at hand; otherwise it is skipped and
# says why. The bootstrapped base and the downloaded packages stay in /var/cache/zorbinel-tests
# for the next run on the same machine. Needs build/ (tests/ci/10-native.sh makes it; this
# script builds what is missing), or ZORBINEL_NATIVE_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/ci/lib/result.sh
native=${ZORBINEL_NATIVE_BUILD_DIR:-build}

if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORBINEL_WERROR=ON >/dev/null
fi
cmake --build "$native" -j2 --target zorbinel zorbinel-mkfile zorbinel-swarm zorbinel-standin
package_dir=$native/fresh-system-package
rm -rf "$package_dir"
(cd "$native" && cpack -G DEB -B "$PWD/fresh-system-package" >/dev/null)
packages=("$package_dir"/zorbinel_*.deb)

status=0
bash tests/install/fresh_system.sh "$PWD" "${packages[0]}" | tee "$package_dir/log" || status=$?
counts=$(sed -nE 's/^checks: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' "$package_dir/log")
rm -rf "$package_dir"
if [ "$status" -eq 77 ]; then
  suite_result 0 0 1
  exit 0
fi
read -r passed failed <<<"${counts:-0 1}"
suite_result "$passed" "$failed"
exit "$status"
