#!/usr/bin/env bash
# The README's first two command examples are the commands users run first: the first run
# (which first_run_packages.sh runs from the README itself) and the test command, which must be
# the very command of .ci/run. Also: the test list holds every package of the run list.
#   readme_commands.sh SOURCE_DIR
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
source_dir=$1

blocks=$(sh_blocks "$source_dir/README.md")
first=$(sed -n 1p <<<"$blocks")
second=$(sed -n 2p <<<"$blocks")
if [ -z "$first" ] || [[ $first == *" | "* ]]; then
  fail "the README's first command example is not one line"
fi
# The test command is shown, not run by the examples' test: it is CI itself.
[[ $second == "# Takes minutes"*" | "* ]] || fail "the test command is not marked as taking minutes"
second=${second##* | }

# .ci/run: comments, the shell options, the cd to the top, then the one command.
commands=$(grep -vE '^(#|set -euo pipefail$|cd "\$\(dirname "\$0"\)/\.\."$|$)' \
           "$source_dir/.ci/run")
check_same "the README's second command example is the command of .ci/run" "$commands" "$second"
check_same "the test command installs the test list and runs every suite" \
  "bash scripts/install-packages.sh test && bash tests/run-all.sh" "$second"

packages() { sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$source_dir/packages/$1.txt"; }
missing=$(comm -23 <(packages run | sort -u) <(packages test | sort -u))
check_same "every package of packages/run.txt is in packages/test.txt" "" "$missing"
finish
