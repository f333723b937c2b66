#!/usr/bin/env bash
# Installs the Debian packages of one list under packages/ that are not installed yet:
#
#   scripts/install-packages.sh run|test
#
# As root through apt-get, otherwise through sudo when it is at hand. Without either it prints
# the apt-get line to run as root and installs nothing.
# Exit status: 0 when every package of the list is installed; 1 when some are missing and
# could not be installed (a message says which and why); 2 for a bad argument.
set -euo pipefail
cd "$(dirname "$0")/.."
me=install-packages

if [ $# -ne 1 ] || [ ! -f "packages/$1.txt" ]; then
  echo "usage: scripts/install-packages.sh run|test" >&2
  exit 2
fi
list="packages/$1.txt"

if ! command -v dpkg-query >/dev/null; then
  echo "$me: no dpkg-query here, so the packages are not checked; the build names what" \
       "it misses" >&2
  exit 0
fi

installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}
missing_packages() {
  local package
  missing=()
  while read -r package; do
    installed "$package" || missing+=("$package")
  done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$list")
}

missing_packages
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "$me: missing Debian packages: ${missing[*]}" >&2
  echo "$me: run this as root, then try again:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "$me: installing ${missing[*]}" >&2
if ! "${as_root[@]}" apt-get update -qq ||
   ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
       apt-get install -y -qq "${missing[@]}" >/dev/null; then
  echo "$me: apt-get could not install ${missing[*]}" >&2
  exit 1
fi
missing_packages
if [ ${#missing[@]} -gt 0 ]; then
  echo "$me: still missing after the install: ${missing[*]}" >&2
  exit 1
fi
