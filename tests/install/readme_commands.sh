#!/usr/bin/env bash
# The README's first two code blocks are the commands users run: the first run (which
# first_run_packages.sh runs from the README itself) and the test command, which must be the
# very command of .ci/run. Also: the test list holds every package of the run list.
#   readme_commands.sh SOURCE_DIR
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
source_dir=$1

# Indented code blocks: lines of four leading blanks after a blank line, joined by " | ".
blocks=$(awk '/^    / && (inside || previous ~ /^[[:space:]]*$/) {
                printf "%s%s", (inside ? " | " : (count++ ? "\n" : "")), substr($0, 5)
                inside = 1; previous = $0; next }
              { inside = 0; previous = $0 } END { print "" }' "$source_dir/README.md")
first=$(sed -n 1p <<<"$blocks")
second=$(sed -n 2p <<<"$blocks")
if [ -z "$first" ] || [[ $first == *" | "* ]]; then
  fail "the README's first code block is not one line"
fi

# .ci/run: comments, the shell options, the cd to the top, then the one command.
commands=$(grep -vE '^(#|set -euo pipefail$|cd "\$\(dirname "\$0"\)/\.\."$|$)' \
           "$source_dir/.ci/run")
check_same "the README's second code block is the command of .ci/run" "$commands" "$second"
check_same "the test command installs the test list and runs every suite" \
  "bash scripts/install-packages.sh test && bash tests/run-all.sh" "$second"

packages() { sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$source_dir/packages/$1.txt"; }
missing=$(comm -23 <(packages run | sort -u) <(packages test | sort -u))
check_same "every package of packages/run.txt is in packages/test.txt" "" "$missing"
finish
