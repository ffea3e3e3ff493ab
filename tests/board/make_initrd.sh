#!/usr/bin/env bash
# Makes the board's initrd from its root: static busybox, the modules that reach the disk and its
# file system (with the checksum that ext4 needs, which only a soft dependency names), and an init
# that mounts the disk and hands over to systemd. Debian's own initramfs would take about 25
# minutes to make under qemu's user mode; this takes a second.
# Usage: make_initrd.sh ROOT INITRD
set -euo pipefail
root=$1 out=$2
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/bin" "$tree/modules"
install -m 755 "$root/bin/busybox" "$tree/bin/busybox"
modules=$(ls -d "$root"/lib/modules/*)
: > "$tree/modules/order"
load() {  # puts module $1 after the modules it needs into the order, once each
  local path
  path=$(sed -n "s|^\\([^:]*/$1\\.ko[.a-z]*\\):.*|\\1|p" "$modules/modules.dep")
  [ -n "$path" ] || return 0  # built into the kernel
  grep -qx "$(basename "$path" .xz)" "$tree/modules/order" && return 0
  for dep in $(sed -n "s|^$path: *||p" "$modules/modules.dep"); do
    load "$(basename "$dep" | sed 's/\.ko.*//')"
  done
  case "$path" in
    *.xz) xz -dc "$modules/$path" > "$tree/modules/$(basename "$path" .xz)" ;;
    *) cp "$modules/$path" "$tree/modules/" ;;
  esac
  basename "$path" .xz >> "$tree/modules/order"
}
for module in virtio_pci virtio_blk crc32c_generic ext4; do load "$module"; done
cat > "$tree/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mkdir -p /proc /sys /dev /root
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for module in $(cat /modules/order); do insmod "/modules/$module"; done
tries=0
while [ ! -b /dev/vda ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
mount -t ext4 -o rw /dev/vda /root || { echo "initrd: cannot mount /dev/vda"; poweroff -f; }
umount /proc /sys
mount --move /dev /root/dev
exec switch_root /root /sbin/init
INIT
chmod 755 "$tree/init"
(cd "$tree" && find . | cpio -o -H newc --quiet | gzip -9) > "$out"
