# Sourced by the scripts: every Debian package the project uses, by what it is for, and
# ensure_packages, which installs the ones named where missing (as root through apt-get; otherwise
# through sudo, or it names the packages and stops).

# Building and running the viewer. The names are the same on Debian 12 and 13: when 13 renamed
# the Allegro libraries' run-time packages (liballegro4.4t64), the development packages kept theirs.
viewer_packages=(
  build-essential cmake pkg-config
  liballegro4-dev liballeggl4-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev libxrandr-dev libxxf86vm-dev
)
# A private X server that can switch modes (the dummy video driver), the tools to drive it, and
# ImageMagick for the run command's pictures.
private_server_packages=(
  xserver-xorg-core xserver-xorg-video-dummy x11-utils xdotool imagemagick
)
# The tools (generator, renderer), the tests and the benchmark, on top of the two lists above.
test_packages=(
  libglm-dev libpng-dev libgtest-dev libxtst-dev
  xvfb apitrace apitrace-tracers x11-xserver-utils
  clang-format dpkg-dev binutils file groff-base
  lintian desktop-file-utils appstream
  weston xwayland
)
# Pristine Debian 12 and 13 roots for scripts/fresh-check.sh.
fresh_check_packages=(mmdebstrap)

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
      sudo=(sudo)
    else
      echo "$(basename "$0"): these Debian packages are missing; install them as root and run again:" >&2
      echo "  apt-get install ${missing[*]}" >&2
      exit 1
    fi
  fi
  echo "$(basename "$0"): installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
