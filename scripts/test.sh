#!/usr/bin/env bash
# Installs what is missing, builds everything with compiler warnings as errors and runs every
# test through CTest. The test programs then run again under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build of their own (the preset asan: CMakePresets.json names
# what it builds and runs), and the tests of the worker threads under ThreadSanitizer (the preset
# tsan). On an x86-64 machine the board's arm64 build follows: cross-built in build-arm64/ and its
# tests run under qemu, so that the board's build keeps working; then, when VEM_QT_MINGW names a
# Qt MinGW kit, the Windows build in build-windows-mingw/, its tests under Wine. Every part runs
# whatever the others gave, and each says its time when it ends.
#
# Every build compiles through ccache, kept in /var/cache/vemradyne-tests/ccache (CCACHE_DIR puts
# it elsewhere), so that a run after an earlier one on the same machine compiles only what changed.
# The tests run in parallel (VEM_TEST_JOBS, by default twice the cores: most of them wait on
# sockets, timers and child programs); the few that share something take a resource lock.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/vemradyne-tests/ccache}
mkdir -p "$CCACHE_DIR"
jobs=${VEM_TEST_JOBS:-$(($(nproc) * 2))}

# Runs one leg's COMMAND, prints its time in one line, and marks the run failed if it failed.
# Usage: leg NAME COMMAND...
leg() {
  local name=$1 start=$SECONDS
  shift
  "$@" || status=1
  echo "== leg $name: $((SECONDS - start)) s"
}

host() {
  cmake -S . -B build -G Ninja -DVEM_WARNINGS_AS_ERRORS=ON &&
    cmake --build build &&
    ctest --test-dir build --output-on-failure -j "$jobs"
}
sanitized() {
  cmake --preset "$1" && cmake --build --preset "$1" && ctest --preset "$1" -j "$jobs"
}
arm64() {
  bash scripts/install-deps.sh arm64 &&
    cmake --preset arm64 -DVEM_WARNINGS_AS_ERRORS=ON &&
    cmake --build build-arm64 &&
    ctest --test-dir build-arm64 --output-on-failure -j "$jobs"
}
# The Windows program, cross-built with mingw-w64 against the Qt MinGW kit that VEM_QT_MINGW
# names and tested under Wine.
windows() {
  cmake --preset windows-mingw -DVEM_WARNINGS_AS_ERRORS=ON &&
    cmake --build build-windows-mingw &&
    ctest --test-dir build-windows-mingw --output-on-failure -j "$jobs"
}

start=$SECONDS
leg packages bash scripts/install-deps.sh
leg host host
leg asan sanitized asan
leg tsan sanitized tsan
if [ "$(dpkg --print-architecture)" = amd64 ]; then
  leg arm64 arm64
  if [ -n "${VEM_QT_MINGW:-}" ]; then
    leg windows windows
  else
    echo "Windows build skipped: VEM_QT_MINGW names no Qt MinGW kit"
  fi
fi
echo "== all legs: $((SECONDS - start)) s"
ccache --show-stats 2>/dev/null | grep -E 'Hits|Misses' || true
exit $status
