#!/usr/bin/env bash
# Checks that the Debian packages build reproducibly: this tree is built twice by
# scripts/package.sh, in two folders at different paths (of different lengths, in different file
# systems' usual places) and at least a minute apart, and every .deb of the first build must be
# byte for byte the second's. Prints the SHA-256 sums of both builds' packages; exits 1 when any
# differ, and keeps both builds then for a look with diffoscope.
#
#   scripts/repro-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_build_deps

first=$(mktemp -d /var/tmp/repro-XXXXXX)
second=$(mktemp -d /tmp/repro-check-second-build-XXXXXX)
keep=0
cleanup() { ((keep)) || rm -rf "$first" "$second"; }
trap cleanup EXIT

build() {
  echo "repro-check.sh: building in $1 at $(date -u +%H:%M:%S)"
  bash scripts/package.sh "$1" -us -uc -b -j"$(nproc)" >/dev/null
}
start=$SECONDS
build "$first/in/a/tree"
# A minute at least between the two builds' starts: any date the build takes from the clock
# differs then.
while ((SECONDS - start < 61)); do sleep 1; done
build "$second/elsewhere"

status=0
cd "$first/in/a/tree"
debs=(*.deb)
for deb in "${debs[@]}"; do
  other=$second/elsewhere/$deb
  if [ ! -f "$other" ]; then
    echo "repro-check.sh: the second build made no $deb" >&2
    status=1
    continue
  fi
  a=$(sha256sum <"$deb" | cut -d' ' -f1)
  b=$(sha256sum <"$other" | cut -d' ' -f1)
  echo "  $a  first  $deb"
  echo "  $b  second $deb"
  [ "$a" = "$b" ] || { echo "repro-check.sh: $deb differs between the builds" >&2; status=1; }
done
if ((status)); then
  keep=1
  echo "repro-check.sh: the builds are kept in $first/in/a/tree and $second/elsewhere (diffoscope A B shows how they differ)" >&2
else
  echo "repro-check.sh: the ${#debs[@]} packages of both builds are identical"
fi
exit "$status"
