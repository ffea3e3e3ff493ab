#!/usr/bin/env bash
# Installs what is missing and builds a package of the program:
# - the board's Debian package, for this machine's processor in build/, or cross-built for arm64
#   on an x86-64 machine in build-arm64/ (preset arm64): vemradyne_VERSION_ARCH.deb;
# - with windows, the Windows zip, cross-built with mingw-w64 against the Qt MinGW kit that
#   VEM_QT_MINGW names, in build-windows-mingw/ (preset windows-mingw): Vemradyne-VERSION-win64.zip.
# Leaves the package in that folder and prints its path.
# Usage: package.sh [amd64|arm64|windows]   (none: this machine's processor)
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(dpkg --print-architecture)
target=${1:-$native}

deps=$target generator=DEB made="vemradyne_*_$target.deb"
if [ "$target" = "$native" ]; then
  build=build
  configure=(-B "$build" -G Ninja)
elif [ "$target" = arm64 ] && [ "$native" = amd64 ]; then
  build=build-arm64
  configure=(--preset arm64)
elif [ "$target" = windows ] && [ "$native" = amd64 ]; then
  [ -n "${VEM_QT_MINGW:-}" ] ||
    { echo "package.sh: VEM_QT_MINGW must name a Qt 6.4 MinGW kit for the Windows zip" >&2; exit 2; }
  build=build-windows-mingw
  configure=(--preset windows-mingw)
  deps=$native generator=ZIP made="Vemradyne-*-win64.zip"
else
  echo "package.sh: a package for $target cannot be built on $native" >&2
  exit 2
fi

bash scripts/install-deps.sh "$deps"
cmake -S . "${configure[@]}"
cmake --build "$build" --target package_contents
# shellcheck disable=SC2086  # the pattern is meant to expand
rm -f "$build"/$made
(cd "$build" && cpack -G "$generator")
# shellcheck disable=SC2086
ls "$PWD/$build"/$made
