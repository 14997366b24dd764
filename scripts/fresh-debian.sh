#!/usr/bin/env bash
# README's set-up on a fresh Debian 12: a minimal bookworm root from the
# apt mirror this machine is configured with (debootstrap), a new user
# with sudo, and README's own lines run there as that user, word for word:
# its apt lines, the build and test commands, the Debian package (made,
# installed, removed), the install into ~/.local and its uninstall line,
# and with --page the browser page's build and test commands. Each step
# prints a heading and its time; the first failing step ends the run.
# Needs root (debootstrap, chroot, mounts) and the debootstrap package.
# Usage: scripts/fresh-debian.sh [--page] [work-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
page=false
[ "${1-}" = --page ] && { page=true; shift; }
if [ -n "${1-}" ]; then
  mkdir "$1"  # A new directory: all of it goes at the end.
  work=$1
else
  work=$(mktemp -d /tmp/vusk-fresh-XXXXXX)
fi
root=$work/root
user=newuser
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian.sh: needs root (debootstrap, chroot)"; exit 1; }
command -v debootstrap >/dev/null || { echo "fresh-debian.sh: needs debootstrap (apt-get install debootstrap)"; exit 1; }

step_start=$SECONDS
step() {
  echo "==== fresh root: $1 (after $((SECONDS - step_start)) s)"
}

# The first mirror of the configured deb sources (one-line or deb822 form).
mirror() {
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    sed -n -e 's/^deb \(\[[^]]*\] \)\{0,1\}\(http[^ ]*\) .*/\2/p' -e 's/^URIs: *\(http[^ ]*\).*/\1/p' |
    grep -v security | head -1
}

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -R "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

step "debootstrap bookworm from $(mirror)"
debootstrap --variant=minbase bookworm "$root" "$(mirror)" >"$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log"; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"
# This machine's own certificate authorities, which its network's way out
# to the npm registry may need; they become the fresh root's once
# ca-certificates is installed (npm brings it).
mkdir -p "$root/usr/local/share/ca-certificates"
cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
# The same suites as this machine (updates and security beside the release).
rm -f "$root/etc/apt/sources.list"
cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null ||
  cp /etc/apt/sources.list "$root/etc/apt/sources.list"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys" && mounted+=("$root/sys")
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" && mounted+=("$root/dev")
mount -t tmpfs tmpfs "$root/dev/shm" && mounted+=("$root/dev/shm")
mount -t tmpfs tmpfs "$root/tmp" && mounted+=("$root/tmp")
chmod 1777 "$root/tmp"

# A new install's locale, which su's login session takes.
echo LANG=C.UTF-8 >"$root/etc/default/locale"
as_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
# A login shell of the new user in its checkout, LANG as a new install has it.
as_user() {
  chroot "$root" env -i PATH=/usr/bin:/bin TERM=xterm su - "$user" -c "cd ~/vusk && $1" </dev/null
}

step "a new user with sudo, who answers apt's question with yes"
as_root apt-get update -qq
as_root apt-get install -y -qq sudo >/dev/null
as_root useradd -m -s /bin/bash "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
echo 'APT::Get::Assume-Yes "true";' >"$root/etc/apt/apt.conf.d/90yes"
mkdir "$root/home/$user/vusk"
git -C "$source_dir" archive HEAD | tar -x -C "$root/home/$user/vusk"
as_root chown -R "$user:$user" "/home/$user/vusk"

# README's lines, as written there.
readme_block() { grep -A2 "^$1" README.md | sed -n 's/^    //p' | head -1; }
run_line() {
  step "$1"
  echo "+ $2"
  as_user "$2"
}
apt_lines=$(sed -n 's/^    \(sudo apt-get install [^.].*\)$/\1/p' README.md)
browser_line=$(grep -E 'chromium|emscripten' <<<"$apt_lines")
while IFS= read -r line; do
  [ "$line" = "$browser_line" ] && continue
  run_line "README's apt line" "$line >/dev/null"
done <<<"$apt_lines"
run_line "README's build and run command" "$(readme_block 'Build and run:')"
run_line "README's test command" "$(readme_block 'Build and pass all tests:')"
run_line "README's package command" "(cd build && cpack -G DEB) >/dev/null"
run_line "README's package install" \
  "sudo apt-get install ./build/vusk_2.7-1_\$(dpkg --print-architecture).deb >/dev/null && vusk --version"
run_line "the package's removal" "sudo apt-get remove vusk >/dev/null && ! test -e /usr/bin/vusk"
run_line "README's install into ~/.local" "$(sed -n 's/^    \(cmake --install build --prefix .*\)$/\1/p' README.md)"
run_line "README's uninstall line" "$(readme_block 'Remove them, and the directories of the documentation, with:')"
left=$(find "$root/home/$user/.local" -mindepth 1 ! -type d | sed "s|^$root||")
[ -z "$left" ] || { echo "left after the uninstall line:"; echo "$left"; exit 1; }
[ ! -e "$root/home/$user/.local/share/doc/vusk" ] || { echo "share/doc/vusk left after the uninstall line"; exit 1; }
if $page; then
  page_test=$(sed -n 's/^    \(npm ci --prefix tests\/web .*\)$/\1/p' README.md)
  run_line "README's browser apt line" "$browser_line >/dev/null"
  as_root update-ca-certificates >/dev/null
  run_line "README's page build" "$(readme_block 'Build the page:')"
  run_line "README's page tests" "$page_test"
fi
step "done"
