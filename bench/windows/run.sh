#!/usr/bin/env bash
# The Windows program's benchmarks under Wine, when VEM_QT_MINGW names a Qt MinGW kit: its idle
# cost with idle keep-alive connections against none (idle_connections.sh). Builds the program in a
# Windows release build of its own (build-bench-windows/, or the one BENCH_WINDOWS_BUILD_DIR
# names).
# Usage: bench/windows/run.sh BUILD_DIR (the host build; not needed here)
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${VEM_QT_MINGW:-}" ]; then
  echo "skipped: VEM_QT_MINGW names no Qt MinGW kit"
  exit 0
fi
windows=${BENCH_WINDOWS_BUILD_DIR:-build-bench-windows}
cmake --preset windows-mingw -B "$windows" > /dev/null
cmake --build "$windows" --target vemradyne > /dev/null
exec bash bench/windows/idle_connections.sh "$windows/vemradyne.exe" "$VEM_QT_MINGW"
