#!/usr/bin/env bash
# Builds the Debian package of quelmo and zorvi and installs it with apt-get (as root, or through
# sudo), then says where its menu entry and manual page are. It installs only the Debian packages
# that building the package needs (scripts/deps.sh: viewer_packages and package_packages), none of
# the test kit.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/deps.sh
ensure_packages "${viewer_packages[@]}" "${package_packages[@]}"

# The package's parts only (the "package" preset, in build/package). The tools stay on: the
# software renderer among them draws the icons.
cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)" >/dev/null
tree=build/package
rm -rf "$tree/package"
(cd "$tree" && cpack --config CPackConfig.cmake >cpack.log 2>&1) ||
  { echo "install.sh: CPack could not build the package; its output is below" >&2; cat "$tree/cpack.log" >&2; exit 1; }
debs=("$tree"/package/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "install.sh: CPack did not write one package into $tree/package" >&2
  exit 1
fi
deb=$PWD/${debs[0]}
name=$(dpkg-deb -f "$deb" Package)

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
