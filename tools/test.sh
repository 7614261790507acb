#!/usr/bin/env bash
# Installs what the build and tests need on Debian 12, builds, and runs the whole suite:
# unit tests, end-to-end tests on a private X server, and the unit tests again under ASan/UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config libgtest-dev         # build and unit tests
  liballegro4-dev liballeggl4-dev libglu1-mesa-dev      # the viewer's libraries
  libgl1-mesa-dri libxtst-dev                           # Mesa's software GL; XTest for key presses
  xserver-xorg-core xserver-xorg-video-dummy xvfb       # private X servers for the end-to-end tests
  x11-xserver-utils x11-utils imagemagick               # xrandr, xwd and convert to read the screen
  apitrace apitrace-tracers                             # records the GL calls of a real run
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -eq 0 ]; then sudo=()
  elif command -v sudo >/dev/null; then sudo=(sudo)
  else
    echo "test.sh: these Debian packages are missing; install them as root and run again:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "test.sh: installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVIEWER_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -L unit
