#!/usr/bin/env bash
# Builds the Debian package of quelmo and zorvi from debian/ with dpkg-buildpackage and installs it
# with apt-get (as root, or through sudo), then says where its menu entry and manual page are. It
# installs only what building the package needs (the Build-Depends of debian/control, with
# apt-get build-dep), none of the test kit. The packages are left in dist/.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/deps.sh
ensure_build_deps

# Binary packages only (-b): installing needs no source package. Unsigned (-us -uc): it is built
# for this machine, not uploaded.
bash scripts/package.sh dist -us -uc -b -j"$(nproc)" >/dev/null
name=$(sed -n 's/^Package: //p' debian/control | head -n 1)
version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' debian/changelog)
debs=(dist/"${name}_${version}"_*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "install.sh: dpkg-buildpackage did not write one ${name}_${version} package into dist" >&2
  exit 1
fi
deb=$PWD/${debs[0]}

echo "install.sh: installing $deb"
# --reinstall: a package of the same version already installed is replaced by this build.
as_root env DEBIAN_FRONTEND=noninteractive apt-get install --reinstall -y -qq "$deb" >/dev/null

files=$(dpkg-query -L "$name")
desktop=$(grep -m1 '^/usr/share/applications/.*\.desktop$' <<<"$files")
page=$(grep -m1 '^/usr/share/man/man6/zorvi\.6\.gz$' <<<"$files")
title=$(sed -n 's/^Name=//p' "$desktop")
category=$(sed -n 's/^Categories=\([^;]*\).*/\1/p' "$desktop")
echo "install.sh: installed $name $(dpkg-query -W -f='${Version}' "$name"):"
echo "  programs:     /usr/games/zorvi, /usr/games/quelmo (on every user's PATH)"
echo "  menu entry:   $title, under $category ($desktop)"
echo "  manual page:  man zorvi, man quelmo ($page)"
echo "  to remove it: sudo apt-get remove $name"
