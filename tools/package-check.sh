#!/usr/bin/env bash
# Builds the Debian package in a build folder of its own (never build/, whose
# test configuration it would change), checks it with lintian, where any error
# or warning fails, and then as a user meets it: installs it with apt-get, runs
# each installed program (--version, and the samples walk-through against its
# expected output), renders the installed manual pages with every groff
# warning enabled, checks the copyright file and changelog, then removes the
# package and checks that its files are gone. Needs root or password-less sudo
# (it installs). ZXCONV_PACKAGE_DIR picks the build folder (default
# build-package).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
need_packages cmake g++ ninja-build libedit-dev dpkg-dev groff-base lintian
build=${ZXCONV_PACKAGE_DIR:-build-package}

if [ "$(id -u)" -eq 0 ]; then
  apt=(apt-get)
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  apt=(sudo apt-get)
else
  echo "package-check: installing the package needs root or password-less sudo" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "package-check: $*" >&2
  exit 1
}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZXCONV_WERROR=ON \
  -DZXCONV_TESTS=OFF >/dev/null
# Everything the package holds: the programs, the compressed manual pages and
# the changelog.
cmake --build "$build" >/dev/null
rm -f "$build"/zxconv_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/zxconv_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "expected one zxconv_*.deb in $build"; fi
deb=$(cd "$(dirname "${debs[0]}")" && pwd)/$(basename "${debs[0]}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "package-check: $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Section Depends

# Debian's own package checker: an error or a warning fails the check.
lintian --fail-on error,warning "$deb" || fail "lintian reports the problems above"
echo "package-check: lintian reports no error and no warning"

"${apt[@]}" install -y -qq "$deb" >/dev/null
programs=(magsnap qtztap reelcut)
for program in "${programs[@]}"; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
  answer=$("$program" --version)
  [ "$answer" = "$program (zxconv) $version" ] || fail "$program --version said: $answer"
  echo "$answer"
done

# A real conversion of every sample, output checked byte for byte.
samples/walkthrough.sh /usr/bin | cmp - samples/walkthrough.expected ||
  fail "the installed programs do not print samples/walkthrough.expected"
echo "package-check: the samples walk-through matches"

for program in "${programs[@]}"; do
  page=/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || fail "$page is not installed"
  warnings=$(gzip -dc "$page" | groff -man -ww -z -Tutf8 2>&1) || fail "groff failed on $page"
  [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
done
echo "package-check: the manual pages render without warnings"

doc=/usr/share/doc/zxconv
cmp "$doc/copyright" "$build/doc/copyright" || fail "$doc/copyright is not the one built"
gzip -dc "$doc/changelog.gz" | cmp - cmake/debian/changelog || fail "$doc/changelog.gz is not cmake/debian/changelog"
echo "package-check: $doc holds the copyright file and the changelog"

"${apt[@]}" remove -y -qq zxconv >/dev/null
status=$(dpkg-query -W -f='${db:Status-Status}' zxconv 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "zxconv is still $status"
for program in "${programs[@]}"; do
  [ ! -e "/usr/bin/$program" ] || fail "/usr/bin/$program is left after removal"
  [ ! -e "/usr/share/man/man1/$program.1.gz" ] || fail "the manual page of $program is left"
done
[ ! -e /usr/share/doc/zxconv ] || fail "/usr/share/doc/zxconv is left after removal"
hash -r
for program in "${programs[@]}"; do
  ! command -v "$program" >/dev/null 2>&1 || fail "$program is still found on PATH"
done
echo "package-check: removed cleanly"
