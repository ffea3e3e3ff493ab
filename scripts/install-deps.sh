#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and only those that are
# missing, so that a second run on a prepared machine touches nothing.
# Usage: install-deps.sh [arm64]
# With arm64 it also installs what cross-building and testing the board's arm64 package needs on
# an x86-64 machine: the aarch64 cross compiler, the arm64 builds of the libraries and QML modules
# beside the host's Qt tools (Debian's multiarch), and qemu to run what comes out.
set -euo pipefail
target=${1:-}
case "$target" in
  "" | amd64 | arm64) ;;
  *) echo "usage: $0 [amd64|arm64]" >&2; exit 2 ;;
esac

packages=(
  # build
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-svg-dev
  libboost-dev libgl-dev
  # QML modules the screens load
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window
  libqt6svg6
  # fonts embedded into the asset store at build time, and the tool that takes one face out of
  # each collection
  fonts-noto-cjk python3-fonttools
  # the C++ format that the test command checks
  clang-format
  # tests: a real X server and input, loopback peers, raw HTTP clients, pictures
  xvfb xauth xdotool x11-utils imagemagick curl socat python3 iproute2 util-linux
  # the power-cut file system of the durability tests (FUSE 3)
  libfuse3-dev fuse3
  # tests of the upload page in real browsers (Node.js and npm come with the machine)
  chromium firefox-esr
  # the board's package: CPack with dpkg-shlibdeps, lintian; its service under a real systemd in
  # a Debian 12 container
  dpkg-dev lintian
  systemd-container debootstrap
)
# The Windows build and the Windows layer's tests: the POSIX-thread mingw-w64 cross compiler
# (the one a Qt MinGW kit built on Debian uses; the kit's moc, rcc and qmlcachegen are the host's
# above), xz for the kit's archive, and Wine to run what it makes, which needs an x86-64
# processor.
if [ "$(dpkg --print-architecture)" = amd64 ]; then
  packages+=(g++-mingw-w64-x86-64-posix wine64 xz-utils)
fi

# Each QML module is named for arm64: one arm64 module does not bring the others it imports.
# On an arm64 machine the packages above are already the arm64 ones.
foreign=""
if [ "$target" = arm64 ] && [ "$(dpkg --print-architecture)" != arm64 ]; then
  foreign=arm64
  packages+=(crossbuild-essential-arm64 qemu-user)
  # the emulated board of the board test: its root made from Debian's arm64 packages by
  # mmdebstrap, whose arm64 programs the static qemu runs through a binfmt_misc of the test's
  # own namespace; the whole system booted by qemu-system-aarch64 over a qcow2 overlay; cpio for
  # its small initrd
  packages+=(mmdebstrap arch-test qemu-user-static qemu-system-arm qemu-utils cpio e2fsprogs)
  for p in \
    qt6-base-dev qt6-declarative-dev qt6-svg-dev libboost-dev libgl-dev \
    qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript \
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates \
    qml6-module-qtquick-layouts qml6-module-qtquick-window \
    libqt6svg6 libqt6opengl6; do
    packages+=("$p:arm64")
  done
fi

sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
if [ -n "$foreign" ] && ! dpkg --print-foreign-architectures | grep -qx "$foreign"; then
  $sudo dpkg --add-architecture "$foreign"
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -q
  $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
fi
