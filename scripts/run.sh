#!/usr/bin/env bash
# Installs what is missing on Debian 12 or 13, builds, and runs zorvi on your display.
# With no display it runs zorvi on a private X server for one full turn about y (360 frames),
# saves a PNG of one frame and an animated GIF of the turn, ends it with Esc, and says where
# the pictures are.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

source scripts/deps.sh
ensure_packages "${viewer_packages[@]}"

# Only what running needs: the tools, tests and benchmark bring packages of their own.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVIEWER_BUILD_TOOLS=OFF -DBUILD_TESTING=OFF -DVIEWER_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target zorvi frametap free-display >/dev/null

if [ -n "${DISPLAY:-}" ]; then
  if ensure_packages x11-utils && xdpyinfo >/dev/null 2>&1; then
    echo "run.sh: running zorvi on $DISPLAY; press Esc to quit"
    exec build/zorvi
  fi
  echo "run.sh: nobody answers on DISPLAY=$DISPLAY; using a private X server instead"
fi

ensure_packages "${private_server_packages[@]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

display=$(build/harness/free-display)
work=$(mktemp -d)
pictures=$root/pictures
mkdir -p "$pictures"

"${sudo[@]}" Xorg "$display" -config "$root/harness/xorg-dummy.conf" -noreset -nolisten tcp -novtswitch -sharevts \
  -logfile "$work/xorg.log" >"$work/xorg.out" 2>&1 &
server=$!
viewer=""
cleanup() {
  [ -n "$viewer" ] && kill "$viewer" 2>/dev/null || true
  "${sudo[@]}" kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 200); do
  DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "run.sh: the private X server did not start; its log is below" >&2
    cat "$work/xorg.out" >&2
    exit 1
  fi
  sleep 0.1
done

echo "run.sh: no display; running zorvi on a private X server ($display) for one turn, 360 frames"
DISPLAY="$display" LD_PRELOAD="$root/build/harness/libframetap.so" FRAMETAP_SAVE_DIR="$work" FRAMETAP_SAVE_FRAMES=360 \
  build/zorvi &
viewer=$!
for _ in $(seq 1200); do
  [ -e "$work/done" ] && break
  kill -0 "$viewer" 2>/dev/null || break
  sleep 0.1
done
# Held until the program ends: a press shorter than a frame can be missed.
DISPLAY="$display" xdotool keydown Escape
status=0
wait "$viewer" || status=$?
viewer=""
DISPLAY="$display" xdotool keyup Escape 2>/dev/null || true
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
