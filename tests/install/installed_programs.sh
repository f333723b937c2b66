#!/usr/bin/env bash
# `cmake --install` into a fresh prefix, then the installed programs, found on PATH, make a
# sample file and run a benchmark of it (also through the installed stand-in library); the installed bash completion offers the options
# that `zorbinel-mkfile --help` lists; the installed zorbinel-plot reports the build's version.
#   installed_programs.sh BUILD_DIR VERSION
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
build=$1
version=$2
prefix=$scratch/prefix

bounded cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/zorbinel bin/zorbinel-mkfile share/man/man1/zorbinel.1.gz \
            share/man/man1/zorbinel-mkfile.1.gz share/bash-completion/completions/zorbinel-mkfile; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
for program in "$prefix"/bin/*; do
  name=${program##*/}
  [ -x "$program" ] || fail "bin/$name is not executable"
  [ -f "$prefix/share/man/man1/$name.1.gz" ] || fail "bin/$name has no compressed manual page"
done
installed=$(cd "$prefix" && find . -type f)
stray=$(grep -E '^\./include/|\.a$' <<<"$installed" || true)
check_same "no headers or static libraries of the build are installed" "" "$stray"

mkdir "$scratch/run"
cd "$scratch/run"
export PATH="$prefix/bin:$PATH"
check_run "installed zorbinel-mkfile" 0 "$sample_made" "" zorbinel-mkfile sample.dat
check_run "installed zorbinel /T2 /R1" 0 "$sample_run" "$banner" zorbinel sample.dat /T2 /R1
library=$prefix/lib/$(bounded dpkg-architecture -qDEB_HOST_MULTIARCH)/zorbinel/libzorbinel-standin.so.${version%%.*}
check_run "installed zorbinel /T2 /R1 through the installed stand-in library" 0 "$sample_run" \
  "$banner" env "ZORBINEL_ENGINE=$library" zorbinel sample.dat /T2 /R1
check_run "installed zorbinel-plot --version" 0 "zorbinel-plot $version"$'\n' "" \
  zorbinel-plot --version

completion=$prefix/share/bash-completion/completions/zorbinel-mkfile
offered=$(bounded bash -c 'source "$1"
  COMP_WORDS=(zorbinel-mkfile sample.dat --); COMP_CWORD=2; _zorbinel_mkfile
  printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" | sort)
listed=$(bounded zorbinel-mkfile --help | help_options)
check_same "the completion offers the options of --help" "$listed" "$offered"
offered=$(bounded bash -c 'source "$1"
  COMP_WORDS=(zorbinel-mkfile sample.dat --rec); COMP_CWORD=2; _zorbinel_mkfile
  printf "%s\n" "${COMPREPLY[@]}"
  COMP_WORDS=(zorbinel-mkfile sample.dat --seed ""); COMP_CWORD=3; _zorbinel_mkfile
  echo "after --seed: ${#COMPREPLY[@]}"
  complete -p zorbinel-mkfile' _ "$completion")
check_same "completion of --rec, after --seed, and its registration" \
  $'--records\n--record-length\nafter --seed: 0\ncomplete -o filenames -F _zorbinel_mkfile zorbinel-mkfile' \
  "$offered"
finish
