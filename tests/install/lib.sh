# shellcheck shell=bash
# Shared by the install tests (sourced): every process bounded by a timeout, runs compared
# byte for byte, failures counted so that one run reports them all. Each check_run or
# check_same that holds, and each failure, counts as one check.
# shellcheck disable=SC2034  # the texts at the end are for the scripts that source this one
set -euo pipefail
export LC_ALL=C.UTF-8
checks=0
failures=0
scratch=$(mktemp -d)
cleanups=()
at_exit() {
  local step
  for step in "${cleanups[@]}"; do eval "$step" || true; done
  rm -rf "$scratch"
}
trap at_exit EXIT
trap 'exit 130' INT TERM

bounded() {  # a command that must end within BOUND seconds (default 60)
  timeout -k 5 "${BOUND:-60}" "$@"
}
fail() {
  echo "FAILED: $*" >&2
  checks=$((checks + 1))
  failures=$((failures + 1))
}
skip() {
  echo "skipped: $*"
  exit 77
}
finish() {
  echo "checks: $((checks - failures)) passed, $failures failed"
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# Time stamps and rates change from run to run: they are matched by their pattern.
normalise() {
  sed -E -e 's/^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}: /HH:MM:SS.mmm: /' \
         -e 's/^Iterations\/s: [0-9]+\.[0-9]{3} *$/Iterations\/s: RATE/'
}

# check_run DESCRIPTION STATUS STDOUT STDERR COMMAND...: the command's exit status, standard
# output (normalised) and standard error are exactly these.
check_run() {
  local what=$1 status=$2 out=$3 err=$4 actual=0 before=$failures
  shift 4
  bounded "$@" >"$scratch/out.raw" 2>"$scratch/err" </dev/null || actual=$?
  normalise <"$scratch/out.raw" >"$scratch/out"
  printf '%s' "$out" >"$scratch/out.expected"
  printf '%s' "$err" >"$scratch/err.expected"
  if [ "$actual" != "$status" ]; then
    fail "$what: exit status $actual, expected $status"
  fi
  if ! cmp -s "$scratch/out" "$scratch/out.expected"; then
    fail "$what: standard output differs (expected, then actual):"
    diff "$scratch/out.expected" "$scratch/out" >&2 || true
  fi
  if ! cmp -s "$scratch/err" "$scratch/err.expected"; then
    fail "$what: standard error differs (expected, then actual):"
    diff "$scratch/err.expected" "$scratch/err" >&2 || true
  fi
  [ "$failures" -ne "$before" ] || checks=$((checks + 1))
}

# check_same DESCRIPTION EXPECTED ACTUAL: two texts are equal.
check_same() {
  if [ "$2" == "$3" ]; then
    checks=$((checks + 1))
    return
  fi
  fail "$1"
  printf '  expected: %s\n  actual:   %s\n' "${2//$'\n'/ | }" "${3//$'\n'/ | }" >&2
}

# The expected output of a sample file made and a 1-second run of type 2 on it.
sample_made=$'sample.dat: 1000 records of 100 bytes, 8-byte key, 32 pages of 4096 bytes\n'
sample_run=$'Accessing Data File sample.dat...\nRunning for 1 second...\nRunning Test Type 2 (MKDE File StepFirst)...\nHH:MM:SS.mmm: Starting...\nHH:MM:SS.mmm: Ending...\nIterations/s: RATE\n'
banner=$'Zorbinel Version 3.21: 05/17\n'

# The command examples of a Markdown document (its ```sh blocks), one a line, the lines of a
# block joined by " | ".
sh_blocks() {  # document
  awk '/^```sh$/ { inside = 1; lines = 0; next }
       /^```/ { if (inside) print ""; inside = 0; next }
       inside { printf "%s%s", (lines++ ? " | " : ""), $0 }' "$1"
}

# The options that `zorbinel-mkfile --help` lists, one a line, sorted.
help_options() {  # --help output on stdin
  sed -nE 's/^  (-[a-z],)?(--[a-z-]+).*/\2/p' | sort
}
