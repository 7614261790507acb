#!/usr/bin/env bash
# Checks that our C and C++ sources are formatted as .clang-format says, and names any that are
# not (the fix: clang-format -i FILE). The files are the ones git lists; generated ones, which say
# "do not edit" in their first lines, are left out.
# It uses the clang-format installed: 14 on Debian 12, 19 on Debian 13. The two agree on every
# source as .clang-format sets them; the message names the version, so that a file the two format
# differently shows which of them complained.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-format >/dev/null || { echo "check-format.sh: clang-format is not installed" >&2; exit 1; }
if ! why=$(git rev-parse --is-inside-work-tree 2>&1); then
  echo "check-format.sh: git cannot list the sources here (it checks the files git knows): $why" >&2
  exit 1
fi
version=$(clang-format --version)
# The sources git knows, committed or not yet added (ignored files, such as the build trees', left
# out), wherever they are; a file deleted but not yet committed as deleted is skipped.
files=()
while IFS= read -r f; do
  [ -f "$f" ] || continue
  head -n 3 "$f" | grep -qi 'do not edit' || files+=("$f")
done < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h' | sort -u)
((${#files[@]})) || { echo "check-format.sh: no sources found" >&2; exit 1; }

bad=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if ((${#bad[@]})); then
  echo "check-format.sh: not formatted as .clang-format says to $version (run clang-format -i on them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-format.sh: ${#files[@]} files formatted ($version)"
