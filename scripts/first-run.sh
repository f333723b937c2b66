#!/usr/bin/env bash
# A first run from a fresh clone: installs the packages that building needs when they are
# missing (scripts/install-packages.sh run), builds zorbinel and zorbinel-mkfile in Release
# in build-release/ (no tests, no benchmarks), makes sample.dat with zorbinel-mkfile and runs a
# 5-second benchmark of test type 2 (Step First) on it.
# Exit status: 0 after the run; otherwise that of the step that failed: 1 when packages are
# missing and cannot be installed, the build's own, or zorbinel's.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh run
echo "first-run: building zorbinel and zorbinel-mkfile (Release) in build-release/" >&2
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DZORBINEL_BUILD_TESTS=OFF \
  -DZORBINEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc 2>/dev/null || echo 2)" \
  --target zorbinel zorbinel-mkfile >/dev/null
build-release/zorbinel-mkfile sample.dat --force
build-release/zorbinel sample.dat /T2 /R5
