#!/usr/bin/env bash
# Makes the emulated board once per machine: a Debian 12 arm64 system from Debian's packages
# (systemd, NetworkManager, Debian's arm64 kernel, and socat, the board benchmark's reference
# sender) with the packages that the board's package depends on and recommends already installed,
# since the board's network reaches no mirror, and a small initrd that mounts its disk. Kept in
# BASE/board-KEY, KEY a hash of this recipe and of those package names, and made again only when
# one of them changes; the mark file "made" is written last, so a run cut short is done again.
# Prints the board's folder.
# Usage: make_image.sh PACKAGE.deb [BASE]
set -euo pipefail
deb=$(readlink -f "$1")
base=${2:-/var/cache/vemradyne-tests}
here=$(dirname "$(readlink -f "$0")")

# What apt would bring for the package: its Depends and Recommends, by name.
wanted=$(dpkg-deb -f "$deb" Depends Recommends | sed 's/^[A-Za-z]*: //' | tr ',|' '\n\n' |
  sed 's/(.*)//; s/:any//; s/[[:space:]]//g' | grep -v '^$' | sort -u | tr '\n' ' ')
system="systemd systemd-sysv udev dbus network-manager linux-image-arm64 busybox-static kmod
  iproute2 apt socat"
key=$(cat "$0" "$here/make_initrd.sh" "$here/board_config.sh" "$here/board_agent.sh" <(echo "$system $wanted") | sha256sum | cut -c1-16)
board=$base/board-$key
mkdir -p "$base"
exec 9> "$base/board.lock"
flock -w 1800 9 || { echo "make_image.sh: $base/board.lock held for 30 minutes" >&2; exit 1; }
if [ -f "$board/made" ]; then echo "$board"; exit 0; fi

rm -rf "$board"
mkdir -p "$board"
root=$board/root
started=$(date +%s)
# The arm64 programs of the new root run under the static qemu, registered in a binfmt_misc of a
# user and mount namespace of this script's own: nothing is registered for the whole machine.
# The user namespace maps every user as it is outside, so the packages' own users keep their ids.
# Debian's initramfs is made under qemu's user mode in about 25 minutes, twice: it is diverted
# while the packages install, and the initrd below takes its place.
# (unshare's own mapping of many users needs /etc/subuid, so the map is written from here.)
fifo=$board/go
mkfifo "$fifo"
# shellcheck disable=SC2016,SC2086  # the inner script expands its own; the lists are meant to split
unshare --user --mount --propagation private bash -c 'read -r _ < "$0" && exec "$@"' "$fifo" \
  bash -euo pipefail -c '
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    printf "%s" ":qemu-aarch64:M::\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-aarch64-static:F" \
      > /proc/sys/fs/binfmt_misc/register
    config=$0 root=$1 agent=$2; shift 2
    mmdebstrap --mode=root --arch=arm64 --variant=apt --format=directory \
      --dpkgopt="path-exclude=/usr/share/man/*" --dpkgopt="path-exclude=/usr/share/doc/*" \
      --dpkgopt="path-include=/usr/share/doc/*/copyright" \
      --dpkgopt="path-exclude=/usr/share/locale/*" --dpkgopt="path-exclude=/usr/share/info/*" \
      --essential-hook="chroot \"\$1\" dpkg-divert --quiet --local --rename --add /usr/sbin/update-initramfs && ln -s /bin/true \"\$1/usr/sbin/update-initramfs\"" \
      --include="$*" \
      --customize-hook="cp $agent \"\$1/usr/local/sbin/board-agent\"" \
      --customize-hook="$config \"\$1\"" \
      bookworm "$root"
  ' "$here/board_config.sh" "$root" "$here/board_agent.sh" $system $wanted &
namespace=$!
for _ in $(seq 100); do
  [ "$(readlink /proc/$namespace/ns/user)" != "$(readlink /proc/self/ns/user)" ] && break
  sleep 0.05
done
echo "0 0 65536" > /proc/$namespace/uid_map
echo "0 0 65536" > /proc/$namespace/gid_map
echo go > "$fifo"
wait $namespace
rm -f "$fifo"

# The kernel, and a small initrd of its modules in place of Debian's initramfs.
kernel_version=$(basename "$(ls -d "$root"/lib/modules/*)")
bash "$here/make_initrd.sh" "$root" "$board/initrd.img"
cp "$root/boot/vmlinuz-$kernel_version" "$board/vmlinuz"

# The disk: an ext4 file system made from the root folder, with room for the package and the
# library; booted through a qcow2 overlay, so it is never written.
mkfs.ext4 -q -F -L board -d "$root" "$board/disk.img" 3G
rm -rf "$root"
echo "board made in $(($(date +%s) - started)) s" > "$board/made"
echo "$board"
