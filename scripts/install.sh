#!/usr/bin/env bash
# The install command: builds the Debian package and installs it; `bash scripts/install.sh
# --help` says what it installs first and where the package is left.
set -euo pipefail

usage() {
  cat <<'END'
usage: bash scripts/install.sh [--help]

Builds the Debian package manta-viewer as Debian builds packages (dpkg-buildpackage, without its
tests: the nocheck build option and profile) in a copy of the tree under dist/, and installs it
with apt-get: quelmo and zorvi in /usr/games, their manual page (man zorvi), and "Manta viewer"
in the desktop's menu. To remove it: sudo apt-get remove manta-viewer.

Installs what building the package needs first, with apt-get (as root, through sudo otherwise):
the Build-Depends of debian/control without the tests' own (apt-get build-dep -P nocheck ./).
The packages built (the programs', their debug symbols', .buildinfo and .changes) stay in dist/.

Environment: DEB_BUILD_OPTIONS is passed on to dpkg-buildpackage, after nocheck.

For Debian 12 (bookworm), 13 (trixie) and unstable (sid); build the package on the release it is
installed on.

  -h, --help   print this and exit
END
}
cd "$(dirname "$0")/.."

source scripts/deps.sh
only_help "$@"
ensure_build_deps nocheck

# Binary packages only (-b): installing needs no source package. Unsigned (-us -uc): it is built
# for this machine, not uploaded. Without the tests (the nocheck option and build profile): they
# need the test kit, which installing does not.
# package.sh names the .changes last; it lists the files of the build, among them the package's.
changes=$(DEB_BUILD_OPTIONS="nocheck${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" \
  bash scripts/package.sh dist -us -uc -b -Pnocheck -j"$(nproc)" | tail -n 1)
name=$(dh_listpackages)
# The Files field: one line per file, its name last; the programs' package is NAME_*.deb (the debug
# symbols' is NAME-dbgsym_*.deb).
deb=$(sed -n '/^Files:/,/^[^ ]/s/^ .* \('"$name"'_[^ ]*\.deb\)$/\1/p' "$changes")
if [ -z "$deb" ] || [ ! -f "dist/$deb" ]; then
  echo "install.sh: $changes names no $name package that dpkg-buildpackage wrote" >&2
  exit 1
fi
deb=$PWD/dist/$deb

echo "install.sh: installing $deb"
# --reinstall: a package of the same version already installed is replaced by this build.
as_root env DEBIAN_FRONTEND=noninteractive apt-get install --reinstall -y -qq "$deb" >/dev/null

files=$(dpkg-query -L "$name")
desktop=$(grep -m1 '^/usr/share/applications/.*\.desktop$' <<<"$files")
page=$(grep -m1 '^/usr/share/man/man6/zorvi\.6\.gz$' <<<"$files")
title=$(sed -n 's/^Name=//p' "$desktop")
category=$(sed -n 's/^Categories=\([^;]*\).*/\1/p' "$desktop")
echo "install.sh: installed $name $(dpkg-query -W -f='${Version}' "$name"):"
echo "  programs:     /usr/games/zorvi, /usr/games/quelmo (on a user's PATH; root's leaves /usr/games out)"
echo "  menu entry:   $title, under $category ($desktop)"
echo "  manual page:  man zorvi, man quelmo ($page)"
echo "  to remove it: sudo apt-get remove $name"
