#!/usr/bin/env bash
# The test command: builds the test and sanitizer trees and runs the whole suite in both;
# `bash scripts/test.sh --help` says what it installs and runs.
set -euo pipefail

usage() {
  cat <<'END'
usage: bash scripts/test.sh [--help]

Builds two trees side by side, build/test/ (CMake's "test" preset, warnings as errors) and
build/sanitize/ (AddressSanitizer and UndefinedBehaviorSanitizer), and runs the whole CTest suite
in the first (the format check, unit tests, end-to-end runs of both programs on private X servers,
the Debian package built, installed and run) and the unit and end-to-end tests again in the
second. Ends by naming the tests that were skipped and saying how long each step took.

Installs what is missing first, with apt-get (as root, through sudo otherwise): the Build-Depends
of debian/control and every package scripts/deps.sh lists for the tests. Run it as root, as CI
does: as a plain user, the tests that cannot start their X server as that user are skipped and
say why.

Environment: VIEWER_INSTALL_SYSTEM=1 (as root) has the package test install the package for real
with apt-get, as CI does (.ci/run), rather than unpack it into a scratch root.

For Debian 12 (bookworm), 13 (trixie) and unstable (sid).

  -h, --help   print this and exit
END
}
cd "$(dirname "$0")/.."

started=$SECONDS
took() { echo "test.sh: $1 in $((SECONDS - started)) s"; started=$SECONDS; }

source scripts/deps.sh
only_help "$@"
ensure_build_deps
ensure_packages "${run_time_packages[@]}" "${private_server_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}"
took "packages"

jobs=$(nproc)
# Tests per tree at once: the two trees' tests run together, and the end-to-end tests spend most
# of their time waiting for servers and frames, so each tree gets as many as there are cores
# (at least 2).
test_jobs=$((jobs < 2 ? 2 : jobs))

# The sanitizer tree's work runs in the background, its output in build/sanitize-*.log, shown when
# it is done; it has a process group of its own, so that it can be stopped whole if the rest fails.
mkdir -p build
background=
stop_background() { if [ -n "$background" ]; then kill -TERM -- "-$background" 2>/dev/null || true; fi; }
trap stop_background EXIT
in_background() {
  local log=$1
  shift
  setsid "$@" >"$log" 2>&1 &
  background=$!
}
# Waits for the background work; shows its log when it failed (or always, with "show").
wait_background() {
  local what=$1 log=$2 show=${3:-} status=0
  wait "$background" || status=$?
  background=
  if [ "$status" -ne 0 ] || [ -n "$show" ]; then
    echo "test.sh: $what$([ "$status" -ne 0 ] && echo " failed (status $status)"):"
    cat "$log"
  fi
  return "$status"
}

# The skips that the last run of tree $1 reported, one line each ("skipped: TEST: why"), from the
# log CTest keeps of every test's output; then how many.
report_skips() {
  local skipped
  skipped=$(grep -h '^skipped: ' "build/$1/Testing/Temporary/LastTest.log" 2>/dev/null || true)
  if [ -n "$skipped" ]; then
    echo "test.sh: $1: $(wc -l <<<"$skipped") tests skipped:"
    sed 's/^skipped: /  /' <<<"$skipped"
  else
    echo "test.sh: $1: no test skipped"
  fi
}

in_background build/sanitize-build.log \
  bash -c "cmake --preset sanitize >/dev/null && cmake --build --preset sanitize -j $jobs"
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
wait_background "the sanitizer tree's build" build/sanitize-build.log
took "builds (test and sanitize)"

in_background build/sanitize-tests.log ctest --preset sanitize -j "$test_jobs"
status=0
ctest --preset test -j "$test_jobs" || status=1
report_skips test
wait_background "the sanitizer tree's tests (unit and e2e, but the cycle)" build/sanitize-tests.log show || status=1
report_skips sanitize
took "tests (test and sanitize)"
exit "$status"
