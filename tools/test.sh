#!/usr/bin/env bash
# Installs what the build and tests need on Debian 12, builds, and runs the whole suite: the
# formatting check, unit tests, end-to-end tests on private X servers, the Debian package built,
# installed and run; then the unit and end-to-end tests again under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/deps.sh
ensure_packages "${viewer_packages[@]}" "${private_server_packages[@]}" \
  libgtest-dev libxtst-dev libxxf86vm-dev xvfb apitrace apitrace-tracers \
  clang-format dpkg-dev binutils file groff-base x11-xserver-utils

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVIEWER_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -L 'unit|e2e'
