#!/usr/bin/env bash
# Builds the three converters and runs them on the bundled samples, in a fresh
# folder under the build tree: the snapshot to a .z80 file, the emulator tape
# to a TAP image, and that TAP image to Hobeta files.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
need_packages cmake g++ ninja-build -- fuse-emulator-utils
build=${ZXCONV_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target magsnap qtztap reelcut >/dev/null
bin=$(cd "$build/bin" && pwd)
work="$build/demo"
rm -rf "$work"
mkdir -p "$work"
cp samples/*.'$c' samples/*.qtz "$work"/
cd "$work"

snapshot=$(ls -- *.'$c' | head -n 1)
tape=$(ls -- *.qtz | head -n 1)
tap="${tape%.qtz}.tap"

echo "\$ magsnap '$snapshot'"
"$bin/magsnap" "$snapshot"
echo
z80="${snapshot%.\$c}.z80"
if command -v snapdump >/dev/null 2>&1; then
  echo "\$ snapdump '$z80'   (an independent reader)"
  snapdump "$z80" | head -n 20
fi
echo
echo "\$ qtztap   (answers: $tape, $tap)"
printf '%s\n%s\n' "$tape" "$tap" | "$bin/qtztap"
echo "\$ reelcut $tap"
"$bin/reelcut" "$tap"
echo
echo "Files in $(pwd):"
ls -l
