#!/usr/bin/env bash
# Checks that the Debian packages build reproducibly, with Debian's own tool, reprotest (`--help`
# says what it varies). The variations it cannot make as one root user here are left out:
# user_group (a second user) and domain_host (namespaces).
set -euo pipefail

usage() {
  cat <<'END'
usage: bash scripts/repro-check.sh [-- REPROTEST OPTION...]

Makes the source package of the tree as it stands (scripts/package.sh) and runs Debian's reprotest
on it: two builds, the second with the build path, time, time zone, locale, umask, file order,
number of processors, kernel and more varied, and every .deb compared (diffoscope shows any
difference). Exits 0 when they are equal. Options after -- go to reprotest as they are. Installs
the Build-Depends and reprotest first if they are missing (as root, through sudo otherwise).

For Debian 12 (bookworm), 13 (trixie) and unstable (sid), building for the release it runs on.

  -h, --help   print this and exit
END
}
reprotest_options=()
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage; exit 0 ;;
    --) shift; reprotest_options=("$@"); break ;;
    *) echo "repro-check.sh: unknown argument: $1 (reprotest's options go after --; see --help)" >&2; exit 2 ;;
  esac
done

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
reprotest --vary=-user_group,-domain_host --store-dir="$work/store" "${reprotest_options[@]}" "$dsc" -- null
