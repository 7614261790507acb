#!/usr/bin/env bash
# Builds the Debian packages of this tree with dpkg-buildpackage, in a copy of the tree made in
# DIR: the build's own tree (obj-*) and debhelper's files stay out of the working tree, and the
# results (.deb, the debug symbols' .ddeb, .buildinfo, .changes and, unless the build is binary
# only, the source package) land in DIR rather than in the tree's parent folder.
#
#   scripts/package.sh DIR [DPKG-BUILDPACKAGE OPTION...]     e.g. scripts/package.sh dist -b
#
# The copy holds what git knows of the working tree, as it stands: tracked files and untracked ones
# that .gitignore does not name, so uncommitted changes are built and the build trees are not. A
# tree that is not a git clone is copied whole but for its build trees. DIR is emptied first, so it
# must be new, empty or one this script made. The build's packages must be installed
# (ensure_build_deps in scripts/deps.sh).
set -euo pipefail

if [ $# -lt 1 ] || [ -z "$1" ]; then
  echo "usage: package.sh DIR [DPKG-BUILDPACKAGE OPTION...]" >&2
  exit 2
fi
# DIR as the caller named it, from the caller's folder.
mkdir -p -- "$1"
dir=$(cd -- "$1" && pwd -P)
shift
cd "$(dirname "$0")/.."
project=$(pwd -P)
marker=$dir/.made-by-package.sh
if [ -n "$(ls -A -- "$dir")" ] && [ ! -e "$marker" ]; then
  echo "package.sh: $dir holds files this script did not make; give a new or empty folder" >&2
  exit 2
fi
case $project/ in
  "$dir"/*) echo "package.sh: $dir holds the project itself" >&2; exit 2 ;;
esac
# A folder inside the tree would be copied into itself, unless git leaves it out (dist/ is ignored).
case $dir/ in
  "$project"/*)
    if ! git check-ignore -q -- "$dir/" 2>/dev/null; then
      echo "package.sh: $dir is inside the project and not ignored by git; give one outside it, or dist" >&2
      exit 2
    fi
    ;;
esac
find "$dir" -mindepth 1 -delete
touch "$marker"

# The source folder is named as dpkg-source expects it: SOURCE-VERSION, from the changelog.
source_name=$(sed -n '1s/^\([a-z0-9][a-z0-9+.-]*\) (\([^)]*\)).*/\1-\2/p' debian/changelog)
[ -n "$source_name" ] || { echo "package.sh: cannot read debian/changelog's first line" >&2; exit 1; }
tree=$dir/$source_name
mkdir "$tree"
if git -C "$project" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Files deleted in the working tree but not yet from the index are left out.
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] || [ -L "$f" ] && printf '%s\0' "$f"; done |
    tar --null --no-recursion -T - -cf - | tar -xf - -C "$tree"
else
  tar --exclude=./build --exclude='./build-*' --exclude=./dist --exclude=./pictures --exclude='./obj-*' \
    -cf - . | tar -xf - -C "$tree"
fi

echo "package.sh: dpkg-buildpackage $* in $tree"
if ! (cd "$tree" && dpkg-buildpackage "$@") >"$dir/build.log" 2>&1; then
  echo "package.sh: dpkg-buildpackage failed; its log is $dir/build.log, which ends:" >&2
  tail -n 60 "$dir/build.log" >&2
  exit 1
fi
# The built tree is not needed once its packages are out.
rm -rf "$tree"
ls "$dir"/*.changes
