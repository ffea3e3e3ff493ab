#!/usr/bin/env bash
# Makes sure ROOT holds a Debian 12 system that boots under systemd-nspawn, with the packages
# named (the board package's dependencies) installed. The root is made once with debootstrap
# (a few minutes, most of it downloading) and kept; later calls install only what is missing.
# Tests never change ROOT itself: they boot an overlay on top of it.
# Usage: container_root.sh ROOT [PACKAGE...]
set -euo pipefail
root=$1
shift

# A command inside the root, with its own /proc and /dev and the host's network for apt.
inside() {
  systemd-nspawn --quiet --register=no --keep-unit --directory="$root" --pipe \
    --setenv=DEBIAN_FRONTEND=noninteractive -- "$@"
}

if [ ! -x "$root/lib/systemd/systemd" ]; then
  started=$(date +%s)
  rm -rf "$root.new"
  mkdir -p "$(dirname "$root")"
  debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus,curl,procps,adduser \
    bookworm "$root.new" > "$root.new.log" 2>&1 || { tail -n 30 "$root.new.log"; exit 1; }
  rm -f "$root.new.log"
  # No login prompt on the container's console, no waiting for a network it does not have.
  ln -sf /dev/null "$root.new/etc/systemd/system/console-getty.service"
  ln -sf /dev/null "$root.new/etc/systemd/system/systemd-networkd-wait-online.service"
  echo vemradyne-test > "$root.new/etc/hostname"
  mv "$root.new" "$root"
  echo "container root made in $(( $(date +%s) - started )) s: $root"
fi

missing=()
for package in "$@"; do
  dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' "$package" 2>/dev/null |
    grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  started=$(date +%s)
  inside apt-get -q update > /dev/null
  inside apt-get install -y -q --no-install-recommends "${missing[@]}" > /dev/null
  inside apt-get clean
  echo "installed into the container root in $(( $(date +%s) - started )) s: ${missing[*]}"
fi
