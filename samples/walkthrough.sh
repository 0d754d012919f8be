#!/usr/bin/env bash
# A walk through the three converters on the bundled samples: the snapshot
# game.$c to a Z80 file, the emulator tape hello.qtz to a TAP image, that
# image to Hobeta files, and reelcut's usage box. It prints each command,
# what the program printed, and the files the step made.
# samples/walkthrough.expected holds its output, and the README shows the
# same text.
#   samples/walkthrough.sh PROGRAM_DIR [WORK_DIR]
# PROGRAM_DIR holds magsnap, qtztap and reelcut. The steps run in WORK_DIR,
# made afresh and kept, or else in a scratch directory removed at the end.
set -euo pipefail
export LC_ALL=C
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 PROGRAM_DIR [WORK_DIR]" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
samples=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 2 ]; then
  work=$2
  rm -rf "$work"
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/zxconv-walkthrough.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
cp "$samples/game.\$c" "$samples/hello.qtz" "$work/"
cd "$work"

# Lists the files that appeared since `before` was taken, with their sizes.
before=""
snapshot_files() { before=$(ls); }
show_new_files() {
  local name
  while IFS= read -r name; do
    printf '# made: %s, %d bytes\n' "$name" "$(($(wc -c <"$name")))"
  done < <(comm -13 <(printf '%s\n' "$before") <(ls))
}

# The count of bytes processed is rewritten in place after a carriage return;
# this shows each line as the screen leaves it.
as_on_screen() {
  awk '{
    n = split($0, part, "\r"); line = ""
    for (i = 1; i <= n; i++) {
      if (length(part[i]) >= length(line)) line = part[i]
      else line = part[i] substr(line, length(part[i]) + 1)
    }
    print line
  }'
}

echo "# 1. magsnap: the snapshot game.\$c becomes the Z80 snapshot game.z80"
echo "\$ magsnap 'game.\$c'"
snapshot_files
# shellcheck disable=SC2016  # the name holds a dollar sign
"$bin/magsnap" 'game.$c'
echo  # the sign-off ends without a line end
show_new_files
echo

echo "# 2. qtztap: the emulator tape hello.qtz becomes the TAP image hello.tap"
echo "#    (the answers typed at the two prompts: hello.qtz and hello.tap)"
echo "\$ qtztap"
snapshot_files
printf 'hello.qtz\nhello.tap\n' | "$bin/qtztap" | as_on_screen
show_new_files
echo

echo "# 3. reelcut: the TAP image hello.tap becomes Hobeta files, one per"
echo "#    header and data pair"
echo "\$ reelcut hello.tap"
snapshot_files
"$bin/reelcut" hello.tap
show_new_files
echo

echo "# 4. reelcut without parameters shows its usage box"
echo "\$ reelcut"
"$bin/reelcut"
