#!/usr/bin/env bash
# Builds the Debian package from a Release build, unpacks it into a scratch root and runs the
# unpacked korven on the unpacked example; checks the package's fields, its manual page, its
# copyright file and changelog, and that lintian finds no error or warning in it.
#   tests/package_test.sh [BUILD_FOLDER]     (default build/release, the Release build that
#                                            examples/run.sh and scripts/cross_test.sh use too)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/release}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korven-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() { echo "package test FAILED: $*" >&2; exit 1; }

echo "== Release build in $build"
# As a user or a distribution builds it: a compiler's new warning must not stop the build.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEN_TESTS=OFF -DKORVEN_WERROR=OFF \
  >/dev/null
cmake --build "$build" --target korven -j"$(nproc)" >/dev/null
rm -f "$build"/korven_*.deb
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack -G DEB"
debs=("$build"/korven_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no korven_*.deb"
deb=${debs[0]}
echo "== $deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = korven ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
[[ "$depends" == *libc6* ]] || fail "Depends '$depends' lacks libc6"
# The C++ runtime is linked into the binary.
[[ "$depends" != *libstdc++* ]] || fail "Depends '$depends' names libstdc++"

dpkg -x "$deb" "$scratch/root"
prefix=$scratch/root/usr
korven=$prefix/bin/korven
examples=$prefix/share/doc/korven/examples
page=$prefix/share/man/man1/korven.1.gz
[ -x "$korven" ] || fail "no executable bin/korven in the package"
for file in KORVEN.CFG KORVEN.COL CALLERS.LOG; do
  [ -s "$examples/$file" ] || fail "no examples/$file in the package"
done
[ -s "$page" ] || fail "no share/man/man1/korven.1.gz in the package"
gzip -t "$page" || fail "share/man/man1/korven.1.gz is not gzipped"
doc=$prefix/share/doc/korven
grep -q '^License: Expat$' "$doc/copyright" || fail "share/doc/korven/copyright names no Expat (MIT) licence"
[ "$(zcat "$doc/changelog.gz" | head -1 | cut -d' ' -f2)" = "($(field Version))" ] ||
  fail "the changelog's first entry is not of version $(field Version)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
  fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
# --fail-on error,warning: a warning is a fault of the package as well.
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 --fail-on error,warning "$deb" || fail "lintian finds fault with $deb"
  echo "lintian: no error or warning"
else
  fail "lintian is missing (scripts/test.sh installs it)"
fi

# The example as a sysop would try it: copied into a folder of its own.
mkdir "$scratch/board"
cp "$examples"/* "$scratch/board/"
status=0
(cd "$scratch/board" && "$korven" KORVEN.CFG >"$scratch/screen.txt" 2>&1) || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/screen.txt" >&2; fail "korven exited with $status on the example"; }
# Lines 3 to 5 of the settings file name the three bulletins.
mapfile -t bulletins < <(sed -n '3,5p' "$scratch/board/KORVEN.CFG" | tr -d '\r')
[ "${#bulletins[@]}" -eq 3 ] || fail "the example settings file names no three bulletins"
for bulletin in "${bulletins[@]}"; do
  [ "$bulletin" != NONE ] || fail "the example disables a bulletin"
  [ -s "$scratch/board/$bulletin" ] || fail "the example run left no bulletin $bulletin"
done
grep -q "Total Callers To" "$scratch/board/${bulletins[1]}" ||
  fail "the text bulletin ${bulletins[1]} has no total line"

if command -v man >/dev/null && command -v groff >/dev/null; then
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$scratch/man.err") ||
    fail "man -l cannot render the page"
  [ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err" >&2; fail "man -l warns"; }
  for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES EXAMPLES; do
    grep -q "^$heading" <<<"$rendered" || fail "the manual page has no $heading section"
  done
  echo "manual page renders without warnings"
else
  echo "man or groff is missing: checked only that the manual page is installed"
fi
echo "package test passed: $(basename "$deb"), Depends: $depends"
