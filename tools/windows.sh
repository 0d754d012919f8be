#!/usr/bin/env bash
# Builds the Windows programs (.exe, MinGW-w64, linked statically) in
# build-windows, then a native build in build-wine whose end-to-end tests run
# those .exe files under wine, and runs those tests. Installs what is missing
# (Debian). ZXCONV_WINDOWS_DIR and ZXCONV_WINE_DIR pick the two build folders;
# ZXCONV_WINE_TESTS picks the tests (a ctest -R pattern).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
need_packages cmake g++ ninja-build libedit-dev libgtest-dev g++-mingw-w64-x86-64 wine64 -- fuse-emulator-utils zmakebas pasmo

windows=${ZXCONV_WINDOWS_DIR:-build-windows}
native=${ZXCONV_WINE_DIR:-build-wine}
# The tests that run the programs: the end-to-end suites of the three
# programs, their --help and --version answers (StandardOptions), and their
# samples and interop checks. The unit tests of the
# format and platform code run in the native build (tools/test.sh).
tests=${ZXCONV_WINE_TESTS:-'^(Magsnap|Qtztap|Reelcut|Qtz|StandardOptions)[A-Za-z]*\.'}

cmake -S . -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZXCONV_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DZXCONV_TESTS=OFF >/dev/null
# The sample generators too: the sample tests rebuild the committed samples
# with the Windows build of each generator.
cmake --build "$windows" --target magsnap qtztap reelcut make_snapshot_sample make_qtz_sample

cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZXCONV_WERROR=ON \
  -DZXCONV_PROGRAM_DIR="$PWD/$windows/bin" -DZXCONV_PROGRAM_SUFFIX=.exe \
  -DZXCONV_PROGRAM_EMULATOR=wine >/dev/null
cmake --build "$native"

# wine's own messages would mix with the programs' standard error.
export WINEDEBUG=-all
# A wine prefix of the tests' own, so that the wine server started below
# serves only them and can be stopped at the end.
export WINEPREFIX="$PWD/$native/wine-prefix"
# The first run makes the prefix, which takes a while; do it before any
# test's clock is running.
wine cmd /c exit >/dev/null 2>&1 || true
# One wine server for the whole run: a server that stops when it has been
# idle for a moment can be stopping just as a test's program starts, and
# that program then fails before it runs.
wineserver -w
wineserver -p || true  # a server already running serves all the same
trap 'wineserver -k 2>/dev/null || true' EXIT
ctest --test-dir "$native" --output-on-failure -j "$(nproc)" -R "$tests"
