#!/usr/bin/env bash
# The run command: builds zorvi and runs it on your display, or on a private X server when there
# is none; `bash scripts/run.sh --help` says what it installs and where the pictures go.
set -euo pipefail

usage() {
  cat <<'END'
usage: bash scripts/run.sh [--help]

Builds zorvi into build/run/ (CMake's "run" preset) and runs it on your display: the screen
switches to 640x480 and the manta ray turns until you press Esc.

Installs what is missing first, with apt-get (as root, through sudo otherwise): the Build-Depends
of debian/control without the tests' own (apt-get build-dep -P nocheck ./), Mesa's software
OpenGL (libgl1-mesa-dri), and x11-utils when DISPLAY is set (xdpyinfo asks whether anybody
answers there). With no display (DISPLAY unset, or nobody answering on it) it also installs Xorg's dummy driver, ImageMagick and XTest's development files, runs zorvi
on a private X server for one turn (360 frames), ends it with Esc, and writes
pictures/zorvi-frame-60.png and pictures/zorvi-turn.gif.

For Debian 12 (bookworm), 13 (trixie) and unstable (sid).

  -h, --help   print this and exit
END
}
cd "$(dirname "$0")/.."
root=$PWD

source scripts/deps.sh
only_help "$@"
# What building needs is debian/control's to say; the tests' own packages are left out (nocheck).
ensure_build_deps nocheck
ensure_packages "${run_time_packages[@]}"

# Only what running needs (the "run" preset, in build/run): the tools, tests and benchmark bring
# packages of their own.
cmake --preset run >/dev/null
cmake --build --preset run -j "$(nproc)" >/dev/null

if [ -n "${DISPLAY:-}" ]; then
  if ensure_packages x11-utils && xdpyinfo >/dev/null 2>&1; then
    echo "run.sh: running zorvi on $DISPLAY; press Esc to quit"
    exec build/run/zorvi
  fi
  echo "run.sh: nobody answers on DISPLAY=$DISPLAY; using a private X server instead"
fi

# The private server is started by private-xorg, with the tests' own code: XTest (libxtst-dev)
# presses Esc, so the harness is configured again once it is installed.
ensure_packages "${private_server_packages[@]}" "${run_packages[@]}"
cmake --preset run >/dev/null
cmake --build --preset run -j "$(nproc)" --target private-xorg >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pictures=$root/pictures
mkdir -p "$pictures"

# Xorg needs root: private-xorg starts it through sudo for anyone else. Esc is held once the
# 360th frame is saved (or after 120 s) until zorvi ends.
echo "run.sh: no display; running zorvi on a private X server for one turn, 360 frames"
status=0
build/run/harness/private-xorg --save-frames 360 --save-dir "$work" --escape-after 120 -- build/run/zorvi ||
  status=$?
if [ "$status" -ne 0 ] || [ ! -e "$work/done" ]; then
  echo "run.sh: zorvi ended with status $status before its 360th frame" >&2
  exit 1
fi

export MAGICK_THREAD_LIMIT=2  # more threads only spin here
convert "$work/frame-0060.ppm" "$pictures/zorvi-frame-60.png"
# A small palette without dithering: the scene has few colours, and it is eight times faster.
convert -delay 3 -loop 0 -resize 50% +dither -colors 64 "$work"/frame-*.ppm "$pictures/zorvi-turn.gif"
echo "run.sh: zorvi ended with Esc after 360 frames (status 0). Pictures:"
echo "  $pictures/zorvi-frame-60.png   frame 60, 640x480"
echo "  $pictures/zorvi-turn.gif       the whole turn about y, 320x240"
