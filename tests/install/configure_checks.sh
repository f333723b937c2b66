#!/usr/bin/env bash
# Configuring stops, naming the library and its Debian package, when a library that the asked
# build needs is hidden from CMake; a build of the programs alone needs neither GoogleTest nor
# Google Benchmark. Libraries are hidden by disabling their CMake package, and headers by
# rooting the header search in an empty folder.
#   configure_checks.sh SOURCE_DIR CMAKE
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
source_dir=$1 cmake=$2
mkdir "$scratch/empty"
hide_headers=(-DCMAKE_FIND_ROOT_PATH="$scratch/empty" -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY)
programs_only=(-DZORBINEL_BUILD_TESTS=OFF -DZORBINEL_BUILD_BENCH=OFF)

configure() {  # description expected-status expected-message cmake-options...
  local what=$1 status=$2 message=$3 actual=0 said
  shift 3
  rm -rf "$scratch/build"
  BOUND=120 bounded "$cmake" -S "$source_dir" -B "$scratch/build" \
    -DCMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE=OFF "$@" >/dev/null 2>"$scratch/err" ||
    actual=$?
  check_same "$what: exit status" "$status" "$actual"
  # CMake wraps its messages: compare with the blanks and line ends run together.
  said=$(tr -s ' \n' '  ' <"$scratch/err")
  if [ -n "$message" ] && [[ $said != *"$message"* ]]; then
    fail "$what: no \"$message\" in: $said"
  fi
}

configure "CLI11 hidden" 1 \
  "CLI11 was not found: zorbinel-mkfile needs its headers (CLI/CLI.hpp). On Debian install the package libcli11-dev." \
  "${programs_only[@]}" -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON "${hide_headers[@]}"
configure "GoogleTest hidden, tests on" 1 \
  "GoogleTest was not found: the tests need it. On Debian install the package libgtest-dev, or configure with -DZORBINEL_BUILD_TESTS=OFF" \
  -DZORBINEL_BUILD_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
configure "Google Benchmark hidden, benchmarks on" 1 \
  "Google Benchmark was not found: the benchmarks under bench/ need it. On Debian install the package libbenchmark-dev, or configure with -DZORBINEL_BUILD_BENCH=OFF" \
  -DZORBINEL_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
configure "LMDB hidden, benchmarks on" 1 \
  "LMDB was not found: the peer engine under bench/ needs it. On Debian install the package liblmdb-dev, or configure with -DZORBINEL_BUILD_BENCH=OFF" \
  -DZORBINEL_BUILD_TESTS=OFF "${hide_headers[@]}"
configure "GoogleTest and Google Benchmark hidden, programs alone" 0 "" \
  "${programs_only[@]}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
finish
