#!/usr/bin/env bash
# The Debian package installed with dpkg (as root only): the programs are on PATH and run
# (zorbinel also through the stand-in's library), man finds their pages, zorbinel-plot's
# modules are byte-compiled; then removed again, whatever happened, so the system is as it
# was, with nothing left under /usr/share/zorbinel and no state of the package in dpkg.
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
check_run "zorbinel /T2 /R1 through the package's stand-in library" 0 "$sample_run" "$banner" \
  env "ZORBINEL_ENGINE=/usr/lib/$(bounded dpkg-architecture -qDEB_HOST_MULTIARCH)/zorbinel/libzorbinel-standin.so.3" \
  zorbinel sample.dat /T2 /R1
check_run "zorbinel-swarm --version from the package" 0 "zorbinel-swarm 3.21"$'\n' "" \
  zorbinel-swarm --version
check_run "zorbinel-mkfile --version from the package" 0 "zorbinel-mkfile 3.21"$'\n' "" \
  zorbinel-mkfile --version
check_run "zorbinel-plot --version from the package" 0 "zorbinel-plot 3.21"$'\n' "" \
  zorbinel-plot --version
compiled=(/usr/share/zorbinel/zorbinel_plot/__pycache__/cli.cpython-*.pyc)
[ -f "${compiled[0]}" ] || fail "the installation did not byte-compile zorbinel-plot's modules"
# Slim Debian images tell dpkg to leave manual pages out of every package.
if grep -qsE '^path-exclude=?[[:space:]]*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  echo "dpkg leaves /usr/share/man out here (/etc/dpkg/dpkg.cfg.d): man -w is not checked"
else
  for page in zorbinel zorbinel-mkfile zorbinel-swarm zorbinel-plot; do
    check_run "man -w $page" 0 "/usr/share/man/man1/$page.1.gz"$'\n' "" \
      env -u MANPATH man -w "$page"
  done
fi

# What another Python version would compile when zorbinel-plot runs as root goes as well.
touch /usr/share/zorbinel/zorbinel_plot/__pycache__/cli.cpython-399.pyc
check_run "dpkg -r zorbinel" 0 "" "" bash -c 'dpkg -r zorbinel >/dev/null'
[ ! -e /usr/bin/zorbinel ] || fail "/usr/bin/zorbinel is left after dpkg -r"
left=$(find /usr/share/zorbinel /usr/share/doc/zorbinel 2>/dev/null || true)
check_same "nothing is left under /usr/share/zorbinel or /usr/share/doc/zorbinel" "" "$left"
# The package has no configuration files and no script to run at a purge: nothing of it stays.
check_same "dpkg's state of zorbinel after dpkg -r" "" \
  "$(dpkg-query -W -f='${db:Status-Status}' zorbinel 2>/dev/null | grep -v '^not-installed$')"
finish
