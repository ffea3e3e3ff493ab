#!/usr/bin/env bash
# Installs what is missing and builds a package of the program:
# - the board's Debian package, for this machine's processor in build/ (preset default), or
#   cross-built for arm64 on an x86-64 machine in build-arm64/ (preset arm64):
#   vemradyne_VERSION_ARCH.deb;
# - with windows, the Windows zip, cross-built with mingw-w64 against the Qt MinGW kit that
#   VEM_QT_MINGW names, in build-windows-mingw/ (preset windows-mingw): Vemradyne-VERSION-win64.zip.
# BUILD_DIR builds in another folder instead (the package's test builds in its own build folder):
# a folder configured already is configured again as it is, with its own generator, toolchain
# and settings; a new one from the preset.
# Leaves the package in that folder and prints its path.
# Usage: package.sh [amd64|arm64|windows [BUILD_DIR]]   (none: this machine's processor)
set -euo pipefail
build=${2:+$(realpath -m "$2")}
cd "$(dirname "$0")/.."
native=$(dpkg --print-architecture)
target=${1:-$native}

deps=$target generator=DEB made="vemradyne_*_$target.deb"
if [ "$target" = "$native" ]; then
  preset=default folder=build
elif [ "$target" = arm64 ] && [ "$native" = amd64 ]; then
  preset=arm64 folder=build-arm64
elif [ "$target" = windows ] && [ "$native" = amd64 ]; then
  [ -n "${VEM_QT_MINGW:-}" ] ||
    { echo "package.sh: VEM_QT_MINGW must name a Qt 6.4 MinGW kit for the Windows zip" >&2; exit 2; }
  preset=windows-mingw folder=build-windows-mingw
  deps=$native generator=ZIP made="Vemradyne-*-win64.zip"
else
  echo "package.sh: a package for $target cannot be built on $native" >&2
  exit 2
fi
build=${build:-$PWD/$folder}

bash scripts/install-deps.sh "$deps"
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build"
else
  cmake --preset "$preset" -B "$build"
fi
cmake --build "$build" --target package_contents
# shellcheck disable=SC2086  # the pattern is meant to expand
rm -f "$build"/$made
(cd "$build" && cpack -G "$generator")
# shellcheck disable=SC2086
ls "$build"/$made
