#!/usr/bin/env bash
# Installs what the build and tests need on Debian 12 or 13, builds, and runs the whole suite: the
# formatting check, unit tests, end-to-end tests on private X servers, the Debian package built,
# installed and run; then the unit and end-to-end tests again under ASan and UBSan. Each has its
# own build tree (CMake's presets "test" and "sanitize": build/test, build/sanitize), and CTest runs
# the tests side by side. At the end it says how many tests were skipped and why.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
took() { echo "test.sh: $1 in $((SECONDS - started)) s"; started=$SECONDS; }

source scripts/deps.sh
ensure_packages "${viewer_packages[@]}" "${private_server_packages[@]}" "${package_packages[@]}" \
  "${test_packages[@]}" "${bench_packages[@]}"
took "packages"

jobs=$(nproc)
# The end-to-end tests spend most of their time waiting for servers and frames, so CTest runs
# more of them than there are cores.
test_jobs=$((jobs < 4 ? 4 : jobs))

# The skips that the last run of tree $1 reported, one line each ("skipped: TEST: why"), from the
# log CTest keeps of every test's output.
skips_of() { grep -h '^skipped: ' "$1/Testing/Temporary/LastTest.log" 2>/dev/null || true; }

# Runs the tests of preset $1 side by side; says how many were skipped and why.
run_tests() {
  local status=0 skipped
  ctest --preset "$1" -j "$test_jobs" || status=$?
  skipped=$(skips_of "build/$1")
  if [ -n "$skipped" ]; then
    echo "test.sh: $1: $(wc -l <<<"$skipped") tests skipped:"
    sed 's/^skipped: /  /' <<<"$skipped"
  else
    echo "test.sh: $1: no test skipped"
  fi
  return "$status"
}

cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
took "build (test)"
run_tests test
took "tests (test)"

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
took "build (sanitize)"
run_tests sanitize
took "tests (sanitize)"
