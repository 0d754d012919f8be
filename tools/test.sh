#!/usr/bin/env bash
# Builds zxconv with every test and runs them all. Installs what is missing
# (Debian). ZXCONV_BUILD_DIR picks the build folder, ZXCONV_CMAKE_ARGS adds
# configuration (for example -DZXCONV_SANITIZE=ON). The tests are switched on
# at every run, whatever the folder's cache held, and a run that finds no
# test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
need_packages cmake g++ ninja-build libedit-dev libgtest-dev -- fuse-emulator-utils zmakebas pasmo strace parallel
build=${ZXCONV_BUILD_DIR:-build}
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZXCONV_WERROR=ON \
  ${ZXCONV_CMAKE_ARGS:-} -DZXCONV_TESTS=ON >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)"
