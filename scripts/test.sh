#!/usr/bin/env bash
# Installs what is missing, builds everything with compiler warnings as errors and runs every
# test through CTest. The test programs then run again under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build of their own (the preset asan: CMakePresets.json names
# what it builds and runs), and the tests of the worker threads under ThreadSanitizer (the preset
# tsan). On an x86-64 machine the board's arm64 build follows: cross-built in build-arm64/ and its
# tests run under qemu, so that the board's build keeps working; then, when VEM_QT_MINGW names a
# Qt MinGW kit, the Windows build in build-windows-mingw/, its tests under Wine. Every part runs
# whatever the others gave.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DVEM_WARNINGS_AS_ERRORS=ON
cmake --build build
ctest --test-dir build --output-on-failure || status=1

cmake --preset asan
cmake --build --preset asan
ctest --preset asan || status=1

cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan || status=1

if [ "$(dpkg --print-architecture)" = amd64 ]; then
  bash scripts/install-deps.sh arm64
  cmake --preset arm64 -DVEM_WARNINGS_AS_ERRORS=ON
  cmake --build build-arm64
  ctest --test-dir build-arm64 --output-on-failure || status=1

  # The Windows program, cross-built with mingw-w64 against the Qt MinGW kit that VEM_QT_MINGW
  # names and tested under Wine.
  if [ -n "${VEM_QT_MINGW:-}" ]; then
    cmake --preset windows-mingw -DVEM_WARNINGS_AS_ERRORS=ON
    cmake --build build-windows-mingw
    ctest --test-dir build-windows-mingw --output-on-failure || status=1
  else
    echo "Windows build skipped: VEM_QT_MINGW names no Qt MinGW kit"
  fi
fi
exit $status
