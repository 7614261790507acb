#!/usr/bin/env bash
# Checks that our C and C++ sources are formatted as .clang-format says, and names any that are
# not (the fix: clang-format -i FILE). Generated tables, which say "do not edit", are left out.
# It uses the clang-format installed: 14 on Debian 12, 19 on Debian 13. The two agree on every
# source as .clang-format sets them; the message names the version, so that a file the two format
# differently shows which of them complained.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-format >/dev/null || { echo "check-format.sh: clang-format is not installed" >&2; exit 1; }
version=$(clang-format --version)
files=()
while IFS= read -r f; do
  head -n 3 "$f" | grep -qi 'do not edit' || files+=("$f")
done < <(find viewer model harness scene raster tests bench -name '*.c' -o -name '*.cpp' -o -name '*.h' | sort)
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
