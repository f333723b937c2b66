# shellcheck shell=bash
# What the bench scripts share (sourced by each): the usage text taken from the script's own
# header comment, progress notes, the command line, the priority and core the figures run
# at, the configure step of their Release trees, and reading zorbinel-swarm's JSON document.

script_name="bench/$(basename "$0")"

usage() {  # the header's "#   bench/..." lines up to "--build-dir", then exit 2
  sed -n '/^#   bench/,/^#   --build-dir  /p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

note() { echo "bench: $*" >&2; }

# Reads the command line into the script's variables. The options every script may take are
# named in `common_options` (any of --rounds, --seconds, --build-dir); -h and --help show the
# usage. A script with options of its own defines own_option, which is handed the remaining
# words and sets `taken` to how many of them it used (0: not its option).
read_options() {  # words...
  local taken
  while [ $# -gt 0 ]; do
    taken=0
    if declare -F own_option >/dev/null; then own_option "$@"; fi
    if [ "$taken" = 0 ]; then
      case "$1" in
        -h | --help) usage ;;
      esac
      case " ${common_options:-} " in
        *" $1 "*) ;;
        *) echo "$script_name: unknown option $1" >&2; usage ;;
      esac
      case "$1" in
        --rounds) rounds="${2:?}" ;;
        --seconds) run_seconds="${2:?}" ;;
        --build-dir) build_dir="${2:?}" ;;
      esac
      taken=2
    fi
    shift "$taken"
  done
}

# Fails with the usage's exit status unless each NAME=VALUE holds a whole number of at least 1.
require_counts() {  # name=value...
  local pair
  for pair in "$@"; do
    case "${pair#*=}" in
      '' | *[!0-9]*) echo "$script_name: ${pair%%=*} takes a whole number" >&2; exit 2 ;;
    esac
    if [ "${pair#*=}" -lt 1 ]; then
      echo "$script_name: ${pair%%=*} must be at least 1" >&2
      exit 2
    fi
  done
}

# The figures run at the highest priority when the system allows it (nice_runner) and, those
# of one process, on one and the same core (one_core), so that the builds of others on this
# machine steal as little of their time as they can.
nice_runner=()
if [ "$(nice -n -20 nice 2>/dev/null)" = "-20" ]; then nice_runner+=(nice -n -20); fi
one_core=("${nice_runner[@]}")
if command -v taskset >/dev/null && taskset -c "$(($(nproc) - 1))" true 2>/dev/null; then
  one_core+=(taskset -c "$(($(nproc) - 1))")
fi

# Configures a Release tree without tests (link-time optimisation on, as every Release build),
# through ccache when it is at hand; more CMake options may follow the folder.
configure_release() {  # build-dir [cmake-option...]
  local options=(-DCMAKE_BUILD_TYPE=Release -DZORBINEL_BUILD_TESTS=OFF)
  command -v ccache >/dev/null && options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$1" "${options[@]}" "${@:2}" >/dev/null
}
