#!/usr/bin/env bash
# Proves the README's commands where a new user meets them, in pristine Debian roots made with
# mmdebstrap (`--help` says which commands, as whom, and what each must do). Not part of CI: it
# needs root and Debian's mirror, and takes several minutes per release.
set -euo pipefail
cd "$(dirname "$0")/.."
project=$PWD
source scripts/deps.sh

usage() {
  cat <<'END'
usage: scripts/fresh-check.sh [12|13|unstable|bookworm|trixie|sid ...] [run|test|install ...]

Runs the README's commands where a new user meets them: for each release and command, a pristine
Debian root made with mmdebstrap from the machine's apt sources, a clone of the commit checked out
now, and the command run there with no display and a plain environment:
  run      bash scripts/run.sh as a plain user with sudo; it must write its pictures
  test     bash scripts/test.sh as root, as CI runs it; the whole suite must pass
  install  bash scripts/install.sh as a plain user with sudo; zorvi must then be the package's,
           and no package of the test kit installed
Prints each command's result, time and last lines, then a summary; a failed command's whole
output is kept in /var/tmp/fresh-check-logs/. Needs root (it makes roots and mounts into them)
and installs mmdebstrap and git if they are missing.

Releases and commands come in any order. With no release it checks Debian 12 (bookworm), 13
(trixie) and unstable (sid), with no command all three, each release in turn.

  -h, --help   print this and exit
END
}
releases=() checks=()
for arg in "$@"; do
  case $arg in
    12 | bookworm) releases+=(bookworm) ;;
    13 | trixie) releases+=(trixie) ;;
    unstable | sid) releases+=(sid) ;;
    run | test | install) checks+=("$arg") ;;
    -h | --help) usage; exit 0 ;;
    *) echo "fresh-check.sh: unknown argument: $arg (see --help)" >&2; exit 2 ;;
  esac
done
((${#releases[@]})) || releases=(bookworm trixie sid)
((${#checks[@]})) || checks=(run test install)

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-check.sh: run it as root: it makes roots and mounts into them" >&2
  exit 1
fi
ensure_packages "${fresh_check_packages[@]}"

# Every root holds the commit checked out now, however the tree moves on while they are made.
commit=$(git rev-parse HEAD)
work=$(mktemp -d /var/tmp/fresh-check-XXXXXX)
mounts=()
cleanup() {
  local k
  for ((k = ${#mounts[@]} - 1; k >= 0; k--)); do
    umount "${mounts[k]}" 2>/dev/null || umount -l "${mounts[k]}" 2>/dev/null || true
  done
  # Remove the roots only once nothing is mounted in them any more.
  if ! grep -q " $work/" /proc/mounts; then rm -rf "$work"; else echo "fresh-check.sh: left $work mounted" >&2; fi
}
trap cleanup EXIT

title() { case $1 in bookworm) echo "Debian 12 (bookworm)" ;; trixie) echo "Debian 13 (trixie)" ;; sid) echo "Debian unstable (sid)" ;; esac; }

# A pristine root of suite $2 in $1 with the project cloned into /root/project and, for the plain
# user `user` (who may use sudo without a password), into /home/user/project; the kernel's file
# systems bound in. passwd, on every installed Debian, is there to add the user. The mirror may be
# a snapshot frozen in time, whose Release files for unstable have expired (they are valid for a
# week): apt is told not to mind, in the root too, for the commands' own apt-get update.
make_root() {
  local root=$1 suite=$2 fs
  if ! mmdebstrap --variant=apt --aptopt='Acquire::Check-Valid-Until "false"' \
    --include=ca-certificates,git,sudo,passwd "$suite" "$root" >"$root.log" 2>&1; then
    echo "fresh-check.sh: mmdebstrap $suite failed; its log is below" >&2
    cat "$root.log" >&2
    return 1
  fi
  git clone -q "$project" "$root/root/project"
  git -C "$root/root/project" reset -q --hard "$commit"
  chroot "$root" useradd --create-home --shell /bin/bash user
  echo 'user ALL=(ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/user"
  chmod 0440 "$root/etc/sudoers.d/user"
  git clone -q "$project" "$root/home/user/project"
  git -C "$root/home/user/project" reset -q --hard "$commit"
  chroot "$root" chown -R user:user /home/user/project
  for fs in proc sys dev dev/pts; do
    mount --bind "/$fs" "$root/$fs"
    mounts+=("$root/$fs")
  done
}

# Unbinds the kernel's file systems from root $1 and removes it, to keep the disk free.
drop_root() {
  local root=$1 k
  for ((k = ${#mounts[@]} - 1; k >= 0; k--)); do
    [[ ${mounts[k]} == "$root"/* ]] || continue
    umount "${mounts[k]}" 2>/dev/null || umount -l "${mounts[k]}"
    unset 'mounts[k]'
  done
  mounts=("${mounts[@]}")
  grep -q " $root/" /proc/mounts || rm -rf "$root"
}

# Runs the README's command $2 in root $1 as root, with no display and a plain environment.
in_root() {
  chroot "$1" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 bash -c "cd /root/project && $2" </dev/null
}

# The same as the plain user, in the user's own clone.
as_user() {
  chroot --userspec=user:user "$1" /usr/bin/env -i HOME=/home/user USER=user \
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 bash -c "cd /home/user/project && $2" </dev/null
}

# After the install command: zorvi is the package's, and no package of the test kit is installed.
check_install() {
  local root=$1 owner p
  owner=$(chroot "$root" dpkg-query -S /usr/games/zorvi 2>/dev/null | cut -d: -f1)
  [ "$owner" = manta-viewer ] || { echo "fresh-check.sh: install: /usr/games/zorvi is not the package's (${owner:-no owner})"; return 1; }
  # Built by dpkg-buildpackage, which records the build in a .buildinfo beside the packages.
  compgen -G "$root/home/user/project/dist/manta-viewer_*.buildinfo" >/dev/null ||
    { echo "fresh-check.sh: install: dpkg-buildpackage left no .buildinfo in dist/"; return 1; }
  # The test kit: its own packages and the Build-Depends that the nocheck profile leaves out.
  for p in "${test_packages[@]}" "${bench_packages[@]}" $(grep -o '[a-z0-9][a-z0-9.+-]* <!nocheck>' debian/control | cut -d' ' -f1); do
    # binutils comes with build-essential and groff-base with debhelper (through man-db), which
    # the package's build needs; the roots are made with git, to clone the project.
    [[ $p == binutils || $p == groff-base || $p == git ]] && continue
    if chroot "$root" dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
      echo "fresh-check.sh: install: the test kit's $p is installed"
      return 1
    fi
  done
}

status=0
summary=()
for suite in "${releases[@]}"; do
  name=$(title "$suite")
  for check in "${checks[@]}"; do
    case $check in
      run) command="bash scripts/run.sh" runner=as_user home=/home/user ;;
      test) command="bash scripts/test.sh" runner=in_root home=/root ;;
      install) command="bash scripts/install.sh" runner=as_user home=/home/user ;;
    esac
    root=$work/$suite-$check
    echo "fresh-check.sh: $name: $check: making a pristine root"
    make_root "$root" "$suite"
    echo "fresh-check.sh: $name: $check: $command"
    start=$SECONDS
    rc=0
    "$runner" "$root" "$command" >"$root.out" 2>&1 || rc=$?
    took=$((SECONDS - start))
    if [ "$check" = run ] && [ "$rc" -eq 0 ]; then
      for picture in pictures/zorvi-frame-60.png pictures/zorvi-turn.gif; do
        [ -s "$root$home/project/$picture" ] || { echo "fresh-check.sh: run: $picture was not written" >&2; rc=1; }
      done
    fi
    if [ "$check" = install ] && [ "$rc" -eq 0 ]; then
      check_install "$root" >>"$root.out" 2>&1 || rc=1
    fi
    if [ "$rc" -eq 0 ]; then
      echo "fresh-check.sh: $name: $check: passed in ${took} s; its last lines:"
      tail -n 4 "$root.out" | sed 's/^/    /'
      # Where the test command's time went, as it says itself.
      if [ "$check" = test ]; then grep -E '^test\.sh: .+ in [0-9]+ s$' "$root.out" | sed 's/^/    /' || true; fi
      summary+=("$(printf '%-22s %-7s passed in %d s' "$name" "$check" "$took")")
    else
      mkdir -p /var/tmp/fresh-check-logs
      log=/var/tmp/fresh-check-logs/${commit:0:7}-$suite-$check.out
      cp "$root.out" "$log"
      echo "fresh-check.sh: $name: $check: FAILED (status $rc) after ${took} s; all of its output is in $log; it ends:" >&2
      tail -n 40 "$root.out" | sed 's/^/    /' >&2
      summary+=("$(printf '%-22s %-7s FAILED (status %d) after %d s' "$name" "$check" "$rc" "$took")")
      status=1
    fi
    drop_root "$root"
  done
done
echo "fresh-check.sh: summary (commit ${commit:0:7}):"
printf '  %s\n' "${summary[@]}"
exit "$status"
