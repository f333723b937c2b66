#!/usr/bin/env bash
# The whole suite on a native build.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/ci/lib/result.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORBINEL_WERROR=ON >/dev/null
cmake --build build -j2
run_ctest --test-dir build --output-on-failure -j2
