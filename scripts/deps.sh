# Sourced, not run (`source scripts/deps.sh`), by the run, install and test commands and the other
# scripts: every Debian package the project uses on Debian 12 (bookworm), 13 (trixie) and unstable
# (sid), where each has the same name, by what it is for, and
#   ensure_packages PACKAGE...   installs the ones named that are missing
#   ensure_build_deps [PROFILE]  installs what building needs and is missing: the Build-Depends of
#                                debian/control, with apt-get build-dep (with PROFILE, nocheck,
#                                those the build profile leaves out are not)
#   as_root COMMAND...           runs a command as root: directly when root, otherwise through sudo
#   only_help "$@"               for a command that takes no arguments: --help prints its usage()
#                                and exits 0, anything else is refused with status 2
# They stop with a message when the user is not root and there is no sudo.

# Building the viewer: debian/control's Build-Depends, the one list of what building needs
# (ensure_build_deps installs them). Running it needs Mesa's software OpenGL on top.
run_time_packages=(libgl1-mesa-dri)
# A private X server that can switch modes (the dummy video driver), and XTest's development files
# for private-xorg, which starts it and presses Esc.
private_server_packages=(
  xserver-xorg-core xserver-xorg-video-dummy libxtst-dev
)
# The run command's own: x11-utils (xdpyinfo asks whether anybody answers on DISPLAY) and
# ImageMagick for the pictures of its run on the private server. No test needs them.
run_packages=(x11-utils imagemagick)
# The tests, on top of the lists above and the package's Build-Depends (GoogleTest and XTest for
# the test programs among them): Xvfb, apitrace, xrandr, Weston and Xwayland for the end-to-end
# tests; the package's checkers (readelf, groff, lintian, desktop-file-validate, appstreamcli); the
# format check (clang-format 19, and git, which lists the sources).
test_packages=(
  xvfb apitrace apitrace-tracers x11-xserver-utils weston xwayland
  binutils groff-base lintian desktop-file-utils appstream
  clang-format-19 git
)
# The benchmark's instruction count (build/test/bench/bench --instructions runs callgrind).
bench_packages=(valgrind)
# Pristine Debian roots for scripts/fresh-check.sh, which clones the project into them.
fresh_check_packages=(mmdebstrap git)
# The reproducibility check, scripts/repro-check.sh: reprotest builds the source twice, varied;
# it varies the time with faketime and the order of files in folders with disorderfs, which it
# only recommends (and packages here are installed without recommends), and without which the
# build it varies fails.
repro_packages=(reprotest faketime disorderfs)

only_help() {
  local arg
  for arg in "$@"; do
    case $arg in
      -h | --help) usage; exit 0 ;;
      *) echo "$(basename "$0"): unknown argument: $arg (see --help)" >&2; exit 2 ;;
    esac
  done
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "$(basename "$0"): this needs root, and there is no sudo; run as root: $*" >&2
    exit 1
  fi
}

need_root_for() {
  if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
    echo "$(basename "$0"): $1; install them as root and run again:" >&2
    echo "  $2" >&2
    exit 1
  fi
}

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  need_root_for "these Debian packages are missing" "apt-get install ${missing[*]}"
  echo "$(basename "$0"): installing ${missing[*]}"
  apt_update
  # Through env: sudo resets the environment, and without the variable apt may stop to ask.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The package lists, read once a run: the second install of a command needs no second update.
apt_updated=
apt_update() {
  [ -n "$apt_updated" ] && return 0
  as_root apt-get update -qq
  apt_updated=1
}

# The package's Build-Depends, read from debian/control by apt itself (run from the project's top
# folder, as the commands are); with PROFILE (nocheck), those the profile leaves out are not
# needed. dpkg-checkbuilddeps, from dpkg-dev, says whether anything is missing; without dpkg-dev
# something is.
ensure_build_deps() {
  local profile=()
  [ $# -gt 0 ] && profile=(-P "$1")
  if command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps "${profile[@]}" >/dev/null 2>&1; then return 0; fi
  need_root_for "the package's Build-Depends are not all installed" "apt-get build-dep ${profile[*]} ./"
  echo "$(basename "$0"): installing the Build-Depends of debian/control${1:+ (build profile $1)}"
  apt_update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq --no-install-recommends "${profile[@]}" ./ >/dev/null
}
