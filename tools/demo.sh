#!/usr/bin/env bash
# Builds the three converters and walks through them on the bundled samples
# (samples/walkthrough.sh), in a fresh folder under the build tree: the
# snapshot to a .z80 file, the emulator tape to a TAP image, and that TAP
# image to Hobeta files. Where Debian's fuse-emulator-utils is installed, its
# independent readers then show what the converted files hold. It needs only
# what the programs need: the build folder is the tests' one too (build/ by
# default), whose tests stay as they were configured, and stay out of a
# folder configured here first, so that GoogleTest need not be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
need_packages cmake g++ ninja-build libedit-dev -- fuse-emulator-utils
build=${ZXCONV_BUILD_DIR:-build}
tests=$(sed -n 's/^ZXCONV_TESTS:BOOL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZXCONV_TESTS="${tests:-OFF}" \
  >/dev/null
cmake --build "$build" --target magsnap qtztap reelcut >/dev/null
work="$build/demo"
samples/walkthrough.sh "$build/bin" "$work"

if command -v snapdump >/dev/null 2>&1; then
  echo
  echo "# An independent reader of Z80 snapshots, snapdump (fuse-emulator-utils):"
  echo "\$ snapdump game.z80"
  (cd "$work" && snapdump game.z80 | head -n 20)
fi
if command -v tzxlist >/dev/null 2>&1; then
  echo
  echo "# An independent reader of tape images, tzxlist (fuse-emulator-utils):"
  echo "\$ tzxlist hello.tap"
  (cd "$work" && tzxlist hello.tap | sed '/./,$!d')
fi
echo
echo "# The files are in $work"
