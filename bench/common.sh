# shellcheck shell=bash
# What the bench scripts share (sourced by each): the usage text taken from the script's own
# header comment, progress notes, and the configure step of their Release trees.

usage() {  # the header's "#   bench/..." lines up to "--build-dir", then exit 2
  sed -n '/^#   bench/,/^#   --build-dir  /p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

note() { echo "bench: $*" >&2; }

# Configures a Release tree without tests (link-time optimisation on, as every Release build),
# through ccache when it is at hand; more CMake options may follow the folder.
configure_release() {  # build-dir [cmake-option...]
  local options=(-DCMAKE_BUILD_TYPE=Release -DZORBINEL_BUILD_TESTS=OFF)
  command -v ccache >/dev/null && options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$1" "${options[@]}" "${@:2}" >/dev/null
}
