#!/usr/bin/env bash
# Checks that our C and C++ sources are formatted as .clang-format says (`--help` says which).
# One clang-format, 19, on every release: each version lays some sources out differently (21 does
# two of today's files differently from 14 and 19), so a check with whichever is installed would
# pass a tree on one release and fail it on another. Debian 12 (bookworm), 13 (trixie) and
# unstable (sid) all have 19.1.
set -euo pipefail

usage() {
  cat <<'END'
usage: bash scripts/check-format.sh [--help]

Checks every C and C++ source git lists (committed or not yet added; generated files that say
"do not edit" in their first lines left out) against .clang-format with clang-format-19, and names
those that are not formatted (the fix: clang-format-19 -i FILE). Exits 0 when all are, 1 otherwise.

For Debian 12 (bookworm), 13 (trixie) and unstable (sid), which all have clang-format 19.

  -h, --help   print this and exit
END
}
cd "$(dirname "$0")/.."
source scripts/deps.sh
only_help "$@"

formatter=clang-format-19
command -v "$formatter" >/dev/null || { echo "check-format.sh: $formatter is not installed (apt-get install $formatter)" >&2; exit 1; }
if ! why=$(git rev-parse --is-inside-work-tree 2>&1); then
  echo "check-format.sh: git cannot list the sources here (it checks the files git knows): $why" >&2
  exit 1
fi
version=$("$formatter" --version)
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
  "$formatter" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if ((${#bad[@]})); then
  echo "check-format.sh: not formatted as .clang-format says to $version (run $formatter -i on them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-format.sh: ${#files[@]} files formatted ($version)"
