#!/usr/bin/env bash
# Installs what the build and tests need on Debian 12 or 13, builds, and runs the whole suite: the
# formatting check, unit tests, end-to-end tests on private X servers, the Debian package built,
# installed and run; then the unit and end-to-end tests again under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/deps.sh
ensure_packages "${viewer_packages[@]}" "${private_server_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}"
ensure_build_deps

jobs=$(nproc)
# Everything on (the run and install commands may have configured build/ with the developers'
# parts off), and warnings in our code are errors.
all_parts=(-DVIEWER_BUILD_TOOLS=ON -DBUILD_TESTING=ON -DVIEWER_BUILD_BENCH=ON -DVIEWER_WERROR=ON)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${all_parts[@]}" >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVIEWER_SANITIZE=ON "${all_parts[@]}" >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -L 'unit|e2e' -LE cycle
