#!/usr/bin/env bash
# The Debian package that `cpack -G DEB` makes: its name, control fields and file list.
#   debian_package.sh BUILD_DIR CPACK VERSION OUTPUT_DIR
# Leaves the package in OUTPUT_DIR for package_installs.sh.
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
build=$1 cpack=$2 version=$3 output=$4

arch=$(bounded dpkg --print-architecture)
rm -rf "$output"
mkdir -p "$output"
if ! BOUND=180 bounded "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$output" \
     >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack -G DEB failed"
  finish
fi
deb=$output/zorbinel_${version}_${arch}.deb
[ -f "$deb" ] || { fail "no $deb"; ls "$output" >&2; finish; }

field() { bounded dpkg-deb -f "$deb" "$1"; }
check_same "Package" zorbinel "$(field Package)"
check_same "Version" "$version" "$(field Version)"
check_same "Architecture" "$arch" "$(field Architecture)"
field Maintainer | grep -qE '^[^<]+ <[^>]+@[^>]+>$' || fail "Maintainer is not a name and address"
[ "$(field Description | wc -l)" -ge 2 ] || fail "Description has no long text"
# Depends comes from the libraries the programs are linked with.
depends=$(field Depends)
for library in libc6 libstdc++6; do
  [[ ", $depends," == *", $library "* ]] || fail "Depends ($depends) lacks $library"
done

files=$(bounded dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
for file in ./usr/bin/zorbinel ./usr/bin/zorbinel-mkfile ./usr/share/man/man1/zorbinel.1 \
            ./usr/share/man/man1/zorbinel-mkfile.1 \
            ./usr/share/bash-completion/completions/zorbinel-mkfile; do
  grep -qxF "$file" <<<"$files" || fail "the package lacks $file"
done
while read -r program; do
  grep -qxF "./usr/share/man/man1/${program##*/}.1" <<<"$files" ||
    fail "the package has $program without its manual page"
done < <(grep '^\./usr/bin/' <<<"$files")
stray=$(grep -E '^\./usr/include/|\.a$' <<<"$files" || true)
check_same "no headers or static libraries of the build in the package" "" "$stray"
finish
