#!/usr/bin/env bash
# Checks what the compiler does not: every C and C++ file of the tree is laid
# out as the committed .clang-format says (clang-format --dry-run -Werror),
# and every shell script passes shellcheck. Installs what is missing (Debian).
# Prints each finding and ends with status 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
need_packages clang-format shellcheck git

status=0
mapfile -t sources < <(git ls-files -- '*.c' '*.h' '*.cpp' '*.hpp')
echo "== clang-format: ${#sources[@]} files"
clang-format --dry-run -Werror "${sources[@]}" || status=1

# The shell scripts: those named *.sh and those whose first line starts a
# shell, wherever they are.
scripts=()
while IFS= read -r file; do
  case $file in
    *.sh) scripts+=("$file") ;;
    *) head -n 1 "$file" | grep -Eq '^#!.*[/ ](ba)?sh( |$)' && scripts+=("$file") ;;
  esac
done < <(git ls-files)
echo "== shellcheck: ${#scripts[@]} scripts"
# -x follows the scripts they source (tools/deps.sh), from the top of the tree.
shellcheck -x "${scripts[@]}" || status=1
exit $status
