#!/usr/bin/env bash
# Installs what is missing and builds the board's Debian package: for this machine's processor in
# build/, or cross-built for arm64 on an x86-64 machine in build-arm64/ (preset arm64). Leaves
# vemradyne_VERSION_ARCH.deb in that folder and prints its path.
# Usage: package.sh [amd64|arm64]   (none: this machine's processor)
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(dpkg --print-architecture)
target=${1:-$native}

if [ "$target" = "$native" ]; then
  build=build
  configure=(-B "$build" -G Ninja)
elif [ "$target" = arm64 ] && [ "$native" = amd64 ]; then
  build=build-arm64
  configure=(--preset arm64)
else
  echo "package.sh: a package for $target cannot be built on $native" >&2
  exit 2
fi

bash scripts/install-deps.sh "$target"
cmake -S . "${configure[@]}"
cmake --build "$build" --target package_contents
rm -f "$build"/vemradyne_*.deb
(cd "$build" && cpack -G DEB)
ls "$PWD/$build"/vemradyne_*_"$target".deb
