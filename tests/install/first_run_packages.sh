#!/usr/bin/env bash
# The package step of the README's first command, run from the README in a copy of the
# scripts whose run list names a package that does not exist: without root or sudo it prints
# the apt-get line and stops with status 1 before building anything; with sudo, or as root,
# it calls apt-get (a stand-in here that records its arguments) and then reports the package
# still missing. The unprivileged cases run as nobody when the test runs as root.
#   first_run_packages.sh SOURCE_DIR
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
source_dir=$1
ghost=zorbinel-test-no-such-package

first=$(sh_blocks "$source_dir/README.md" | sed -n 1p)

copy=$scratch/clone
mkdir -p "$copy"
cp -R "$source_dir/scripts" "$source_dir/packages" "$copy/"
echo "$ghost" >>"$copy/packages/run.txt"
chmod -R a+rX "$scratch"

# A PATH of the tools the scripts use, and of the stand-ins a case adds: no real sudo or
# apt-get can be reached from it.
tools=$scratch/tools
mkdir "$tools"
for tool in bash env dirname sed dpkg-query id cat; do
  ln -s "$(command -v "$tool")" "$tools/$tool"
done
log=$scratch/calls.log
stand_in() {  # name exit-status: a program that records how it was called
  printf '#!/bin/sh\necho "%s $*" >>%s\nexit %s\n' "$1" "$log" "$2" >"$tools/$1"
  chmod a+rx "$tools/$1"
}
unprivileged=()
if [ "$(id -u)" -eq 0 ]; then
  unprivileged=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# Runs a command line in the copy with nothing but the tools on PATH.
in_copy=(env -i PATH="$tools" HOME=/ LC_ALL=C.UTF-8 "$tools/bash" -c 'cd "$1" && eval "$2"' _
         "$copy")

install_line="  apt-get update && apt-get install -y $ghost"
check_run "first run, neither root nor sudo" 1 "" \
  "install-packages: missing Debian packages: $ghost
install-packages: run this as root, then try again:
$install_line
" "${unprivileged[@]}" "${in_copy[@]}" "$first"
[ ! -e "$copy/build-release" ] || fail "the first run built something without its packages"

touch "$log"
chmod a+w "$log"
stand_in sudo 0
check_run "first run through sudo" 1 "" \
  "install-packages: installing $ghost
install-packages: still missing after the install: $ghost
" "${unprivileged[@]}" "${in_copy[@]}" "$first"
check_same "what sudo was asked to do" \
  "sudo apt-get update -qq
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $ghost" "$(cat "$log")"
rm "$tools/sudo"

if [ "$(id -u)" -eq 0 ]; then
  : >"$log"
  stand_in apt-get 100
  check_run "first run as root, apt-get failing" 1 "" \
    "install-packages: installing $ghost
install-packages: apt-get could not install $ghost
" "${in_copy[@]}" "$first"
  check_same "what apt-get was asked to do" "apt-get update -qq" "$(cat "$log")"
else
  echo "not root: the case of apt-get called directly is not run"
fi

check_run "a list that does not exist" 2 "" $'usage: scripts/install-packages.sh run|test\n' \
  "${in_copy[@]}" "bash scripts/install-packages.sh nonsense"
finish
