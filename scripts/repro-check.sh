#!/usr/bin/env bash
# Checks that the Debian packages build reproducibly, with Debian's own tool: reprotest builds the
# source package twice, the second time varied (build path, time, time zone, locale, umask, file
# order, number of processors, kernel and more) and compares every .deb it builds (the programs'
# and the debug symbols'); it shows any difference with diffoscope. The variations it cannot make
# as one root user here are left out: user_group (a second user) and domain_host (namespaces).
#
#   scripts/repro-check.sh [REPROTEST OPTION...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_build_deps
ensure_packages "${repro_packages[@]}"

work=$(mktemp -d /var/tmp/repro-check-XXXXXX)
trap 'rm -rf "$work"' EXIT
# The source package of the tree as it stands, made as the package is (scripts/package.sh).
bash scripts/package.sh "$work/source" -us -uc -S -d >/dev/null
dsc=$(echo "$work/source/$(dpkg-parsechangelog -S Source)_$(dpkg-parsechangelog -S Version).dsc")
echo "repro-check.sh: reprotest on $(basename "$dsc")"
reprotest --vary=-user_group,-domain_host --store-dir="$work/store" "$@" "$dsc" -- null
