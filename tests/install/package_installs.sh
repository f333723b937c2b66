#!/usr/bin/env bash
# The Debian package installed with dpkg (as root only): zorbinel is on PATH and runs, man
# finds its page; then removed again, whatever happened, so the system is as it was.
#   package_installs.sh PACKAGE_DIR
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
packages=("$1"/zorbinel_*.deb)
deb=${packages[0]}
[ -f "$deb" ] || { fail "no package in $1 (debian_package.sh makes it)"; finish; }
[ "$(id -u)" -eq 0 ] || skip "dpkg -i needs root"

# One install at a time on this machine, and never over a zorbinel installed by someone else.
exec 9>/tmp/zorbinel-package-test.lock
bounded flock 9
if [ -n "$(dpkg-query -W -f='${db:Status-Status}' zorbinel 2>/dev/null)" ]; then
  skip "a zorbinel package is installed already; left as it is"
fi
cleanups+=("bounded dpkg -r zorbinel >/dev/null 2>&1")
if ! bounded dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1; then
  cat "$scratch/dpkg.log" >&2
  fail "dpkg -i $deb failed"
  finish
fi

check_same "zorbinel on PATH" /usr/bin/zorbinel "$(command -v zorbinel)"
mkdir "$scratch/run"
cd "$scratch/run"
check_run "zorbinel-mkfile from the package" 0 "$sample_made" "" zorbinel-mkfile sample.dat
check_run "zorbinel /T2 /R1 from the package" 0 "$sample_run" "$banner" \
  zorbinel sample.dat /T2 /R1
# Slim Debian images tell dpkg to leave manual pages out of every package.
if grep -qsE '^path-exclude=?[[:space:]]*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  echo "dpkg leaves /usr/share/man out here (/etc/dpkg/dpkg.cfg.d): man -w is not checked"
else
  for page in zorbinel zorbinel-mkfile; do
    check_run "man -w $page" 0 "/usr/share/man/man1/$page.1"$'\n' "" \
      env -u MANPATH man -w "$page"
  done
fi

check_run "dpkg -r zorbinel" 0 "" "" bash -c 'dpkg -r zorbinel >/dev/null'
[ ! -e /usr/bin/zorbinel ] || fail "/usr/bin/zorbinel is left after dpkg -r"
finish
