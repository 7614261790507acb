#!/usr/bin/env bash
# Builds the Debian packages of this tree with dpkg-buildpackage in a copy of it (`--help` says
# where the results land). The copy keeps the build's own tree (obj-*) and debhelper's files out
# of the working tree, and the results out of the tree's parent folder.
set -euo pipefail

usage() {
  cat <<'END'
usage: bash scripts/package.sh DIR [DPKG-BUILDPACKAGE OPTION...]
       bash scripts/package.sh --help

Builds the Debian packages of the tree as it stands (uncommitted changes included, what .gitignore
names left out) with dpkg-buildpackage, given the options that follow DIR (for instance -us -uc,
-b, -S, -Pnocheck), in the source package dpkg-source makes of the tree, unpacked in DIR. The
results (.deb, the debug symbols' -dbgsym, .buildinfo, .changes and, unless the build is binary
only, the source package) land in DIR, whose .changes it names last; the build's log is
DIR/build.log. DIR is emptied first: it must be new, empty, one this script made, or inside the
project only where git ignores it (dist/). The package's Build-Depends must be installed.

For Debian 12 (bookworm), 13 (trixie) and unstable (sid); the package is for the release it is
built on.

  -h, --help   print this and exit
END
}
case ${1:-} in
  -h | --help) usage; exit 0 ;;
  "") echo "package.sh: give the folder to build in (see --help)" >&2; exit 2 ;;
  -*) echo "package.sh: unknown option: $1 (DIR comes first; see --help)" >&2; exit 2 ;;
esac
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
# A folder inside the tree would be copied into itself, unless it is ignored (dist/ is).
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

# The source as dpkg-source packs it and unpacks it again, in a folder of its own: what git ignores
# (the build trees, the pictures, dpkg-buildpackage's and debhelper's leavings) is left out, as
# are version control's files (-I alone), so uncommitted changes are built and the build trees
# are not.
name=$(dpkg-parsechangelog -S Source)
version=$(dpkg-parsechangelog -S Version)
ignore=(-I)
while IFS= read -r pattern; do
  [[ -z $pattern || $pattern == \#* ]] || ignore+=("-I${pattern%/}")
done <.gitignore
(cd "$dir" && dpkg-source "${ignore[@]}" -b "$project") >"$dir/source.log" 2>&1 ||
  { echo "package.sh: dpkg-source -b failed:" >&2; cat "$dir/source.log" >&2; exit 1; }
tree=$dir/$name-$version
dpkg-source -x "$dir/${name}_${version}.dsc" "$tree" >>"$dir/source.log" 2>&1 ||
  { echo "package.sh: dpkg-source -x failed:" >&2; cat "$dir/source.log" >&2; exit 1; }
# dpkg-buildpackage writes the source package again when it is asked for one.
rm "$dir/${name}_${version}".*

echo "package.sh: dpkg-buildpackage $* in $tree"
if ! (cd "$tree" && dpkg-buildpackage "$@") >"$dir/build.log" 2>&1; then
  echo "package.sh: dpkg-buildpackage failed; its log is $dir/build.log, which ends:" >&2
  tail -n 60 "$dir/build.log" >&2
  exit 1
fi
# The built tree is not needed once its packages are out.
rm -rf "$tree"
ls "$dir"/*.changes
