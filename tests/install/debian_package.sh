#!/usr/bin/env bash
# The Debian package that `cpack -G DEB` makes: its name, control fields, file list (the
# stand-in's shared library in Zorbinel's own folder, by its file name and soname), time
# stamps and lintian's verdict; and a build that lacks a part of the package (zorbinel-swarm,
# ISA-L) refused with the Debian packages to install.
#   debian_package.sh SOURCE_DIR BUILD_DIR CMAKE CPACK VERSION OUTPUT_DIR LINTIAN
# (LINTIAN ends in -NOTFOUND when lintian is not installed: the package is then not checked
# with it.)
# Leaves the package in OUTPUT_DIR for package_installs.sh.
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
source_dir=$1 build=$2 cmake=$3 cpack=$4 version=$5 output=$6 lintian=$7

arch=$(bounded dpkg --print-architecture)
multiarch=$(bounded dpkg-architecture -qDEB_HOST_MULTIARCH)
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
field Maintainer | grep -qvE '\.(invalid|example|test|localhost)>$' || fail "Maintainer is a placeholder"
[ "$(field Description | wc -l)" -ge 2 ] || fail "Description has no long text"
# Depends: the libraries the programs link, and what the programs run.
depends=$(field Depends)
for package in libc6 libstdc++6 libisal2 libopenmpi3 openmpi-bin python3 python3-matplotlib; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
    fail "Depends ($depends) lacks $package"
done

listing=$(TZ=UTC bounded dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
for file in ./usr/bin/zorbinel ./usr/bin/zorbinel-mkfile ./usr/bin/zorbinel-swarm \
            ./usr/bin/zorbinel-plot ./usr/share/zorbinel/zorbinel_plot/cli.py \
            ./usr/share/bash-completion/completions/zorbinel-mkfile \
            ./usr/share/doc/zorbinel/copyright ./usr/share/doc/zorbinel/changelog.gz \
            "./usr/lib/$multiarch/zorbinel/libzorbinel-standin.so.$version" \
            "./usr/lib/$multiarch/zorbinel/libzorbinel-standin.so.${version%%.*}" \
            ./usr/share/doc/zorbinel/ENGINES.md; do
  grep -qxF "$file" <<<"$files" || fail "the package lacks $file"
done
while read -r program; do
  grep -qxF "./usr/share/man/man1/${program##*/}.1.gz" <<<"$files" ||
    fail "the package has $program without its compressed manual page"
done < <(grep '^\./usr/bin/' <<<"$files")
stray=$(grep -E '^\./usr/include/|\.a$|__pycache__|\.pyc$' <<<"$files" || true)
check_same "no headers, static libraries or compiled Python in the package" "" "$stray"
# Every file bears the changelog's date, whenever the package was made.
stamps=$(awk '{ print $4, $5 }' <<<"$listing" | sort -u)
changed=$(bounded dpkg-parsechangelog -l "$build/debian-doc/changelog" -S Timestamp)
check_same "every time stamp is the changelog's" "$(TZ=UTC date -d "@$changed" '+%Y-%m-%d %H:%M')" \
  "$stamps"
bounded dpkg-deb -e "$deb" "$scratch/control"
for script in postinst prerm; do
  [ -x "$scratch/control/$script" ] || fail "the package has no executable $script"
done

if [ -x "$lintian" ]; then
  BOUND=180 bounded "$lintian" --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
    { cat "$scratch/lintian.log" >&2; fail "lintian found errors or warnings"; }
else
  echo "lintian is not installed (Debian package lintian): the package is not checked with it"
fi

# A build without MPI or ISA-L makes no package: cpack stops before packing, naming what to
# install. Configuring is enough; nothing needs to be built.
BOUND=120 bounded "$cmake" -S "$source_dir" -B "$scratch/lacking" -DZORBINEL_BUILD_TESTS=OFF \
  -DZORBINEL_BUILD_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_MPI=ON -DZORBINEL_USE_ISAL=OFF \
  >/dev/null
status=0
(cd "$scratch/lacking" && BOUND=120 bounded "$cpack" -G DEB -B "$scratch/lacking/out") \
  >"$scratch/lacking.log" 2>&1 || status=$?
check_same "cpack -G DEB in a build without MPI and ISA-L fails" 1 "$status"
said=$(tr -s ' \n' '  ' <"$scratch/lacking.log")
for message in "zorbinel-swarm was left out: install openmpi-bin libopenmpi-dev" \
               "the page checksums do not use ISA-L: install libisal-dev"; do
  [[ $said == *"$message"* ]] || fail "cpack without MPI and ISA-L: no \"$message\" in: $said"
done
[ -z "$(find "$scratch/lacking/out" -name '*.deb' 2>/dev/null)" ] ||
  fail "cpack made a package without MPI and ISA-L"
finish
