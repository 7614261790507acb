#!/usr/bin/env bash
# Proves the README's two commands where a new user meets them: on pristine Debian 12 roots made
# with mmdebstrap, each holding a clone of the project's committed state. In the first root the
# run command runs with no display and must write its pictures; in a second the test command must
# pass. Prints each command's result and time. Not part of CI: it needs root and Debian's mirror,
# and takes several minutes.
#
#   scripts/fresh-check.sh [run|test]    both by default
set -euo pipefail
cd "$(dirname "$0")/.."
project=$PWD
source scripts/deps.sh

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-check.sh: run it as root: it makes roots and mounts into them" >&2
  exit 1
fi
ensure_packages "${fresh_check_packages[@]}"
checks=("$@")
((${#checks[@]})) || checks=(run test)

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

# A pristine root in $1 with the project cloned into /root/project and the kernel's file systems
# bound in.
make_root() {
  local root=$1 fs
  if ! mmdebstrap --variant=apt --include=ca-certificates,git,sudo bookworm "$root" >"$root.log" 2>&1; then
    echo "fresh-check.sh: mmdebstrap failed; its log is below" >&2
    cat "$root.log" >&2
    return 1
  fi
  git clone -q "$project" "$root/root/project"
  for fs in proc sys dev dev/pts; do
    mount --bind "/$fs" "$root/$fs"
    mounts+=("$root/$fs")
  done
}

# Runs the README's command $2 in root $1 as root, with no display and a plain environment.
in_root() {
  chroot "$1" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 bash -c "cd /root/project && $2" </dev/null
}

status=0
for check in "${checks[@]}"; do
  case $check in
    run) command="bash scripts/run.sh" ;;
    test) command="bash scripts/test.sh" ;;
    *) echo "usage: fresh-check.sh [run|test]" >&2; exit 2 ;;
  esac
  root=$work/$check
  echo "fresh-check.sh: $check: making a pristine Debian 12 root"
  make_root "$root"
  echo "fresh-check.sh: $check: $command"
  start=$SECONDS
  rc=0
  in_root "$root" "$command" >"$root.out" 2>&1 || rc=$?
  took=$((SECONDS - start))
  if [ "$check" = run ] && [ "$rc" -eq 0 ]; then
    for picture in pictures/zorvi-frame-60.png pictures/zorvi-turn.gif; do
      [ -s "$root/root/project/$picture" ] || { echo "fresh-check.sh: run: $picture was not written" >&2; rc=1; }
    done
  fi
  if [ "$rc" -eq 0 ]; then
    echo "fresh-check.sh: $check: passed in ${took} s; its last lines:"
    tail -n 4 "$root.out" | sed 's/^/    /'
  else
    echo "fresh-check.sh: $check: FAILED (status $rc) after ${took} s; its output ends:" >&2
    tail -n 40 "$root.out" | sed 's/^/    /' >&2
    status=1
  fi
done
exit "$status"
