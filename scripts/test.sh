#!/usr/bin/env bash
# Installs what is missing, builds everything with compiler warnings as errors and runs every
# test through CTest, in legs:
# - host: this machine's build in build/ (the preset default), with every test of the program;
# - asan: the test programs again under AddressSanitizer and UndefinedBehaviorSanitizer, in a
#   build of their own (the preset asan: CMakePresets.json names what it builds and runs);
# - tsan: the tests of the worker threads under ThreadSanitizer (the preset tsan);
# - arm64, on an x86-64 machine: the board's build, cross-built in build-arm64/, its tests under
#   qemu, so that the board's build keeps working, and its package booted on an emulated board
#   (the board test, label board);
# - windows, when VEM_QT_MINGW names a Qt MinGW kit: the Windows build in build-windows-mingw/,
#   its tests under Wine.
# Every leg runs whatever the others gave, and says the time of its build and of its tests.
#
# The legs' builds run one after another, and each leg's tests run as soon as its build is done,
# beside the next leg's build: most tests wait on sockets, timers and child programs, and the
# builds run at a lower priority, so that the tests keep the processor they need. Within a leg the
# tests run in parallel too (VEM_TEST_JOBS, by default twice the cores); the few that share
# something take a resource lock. Every build compiles through ccache, kept in
# /var/cache/vemradyne-tests/ccache (CCACHE_DIR puts it elsewhere), so that a run after an earlier
# one on the same machine compiles only what changed; the font faces the asset store embeds are
# taken out of their collections once per machine too (VEM_FONT_CACHE_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/vemradyne-tests/ccache}
export VEM_FONT_CACHE_DIR=${VEM_FONT_CACHE_DIR:-/var/cache/vemradyne-tests/fonts}
mkdir -p "$CCACHE_DIR"
jobs=${VEM_TEST_JOBS:-$(($(nproc) * 2))}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# Line tables are enough for the stack traces of a failing test and cost far less to compile than
# full debug information; the sanitizers' usual -O1 keeps their builds quick as well.
plain_flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DVEM_WARNINGS_AS_ERRORS=ON)
sanitizer_flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")

# The board's leg comes second: its board test, minutes of emulation, then runs beside the
# sanitizers' builds instead of holding up the last leg's tests.
cross_builds=no
[ "$(dpkg --print-architecture)" != amd64 ] || cross_builds=yes
legs=(host)
[ $cross_builds = no ] || legs+=(arm64)
legs+=(asan tsan)
if [ $cross_builds = yes ]; then
  if [ -n "${VEM_QT_MINGW:-}" ]; then
    legs+=(windows)
  else
    echo "Windows build skipped: VEM_QT_MINGW names no Qt MinGW kit"
  fi
fi

build_host() {
  # With the kit, the Windows layer's tests run in the Windows build alone.
  local windows_layer=ON
  [[ " ${legs[*]} " != *" windows "* ]] || windows_layer=OFF
  cmake --preset default "${plain_flags[@]}" -DVEM_WINDOWS_LAYER_TESTS=$windows_layer \
    -DVEM_BENCHMARKS=OFF &&
    nice cmake --build --preset default
}
test_host() { ctest --preset default --output-on-failure -j "$jobs"; }
build_asan() { cmake --preset asan "${sanitizer_flags[@]}" && nice cmake --build --preset asan; }
test_asan() { ctest --preset asan -j "$jobs"; }
build_tsan() { cmake --preset tsan "${sanitizer_flags[@]}" && nice cmake --build --preset tsan; }
test_tsan() { ctest --preset tsan -j "$jobs"; }
build_arm64() {
  bash scripts/install-deps.sh arm64 &&
    cmake --preset arm64 "${plain_flags[@]}" -DVEM_BOARD_TEST=ON -DVEM_BENCHMARKS=OFF &&
      nice cmake --build build-arm64
}
test_arm64() { ctest --test-dir build-arm64 --output-on-failure -j "$jobs"; }
# The Windows program, cross-built with mingw-w64 against the Qt MinGW kit that VEM_QT_MINGW
# names, and tested under Wine.
build_windows() {
  cmake --preset windows-mingw -DVEM_WARNINGS_AS_ERRORS=ON && nice cmake --build build-windows-mingw
}
test_windows() { ctest --test-dir build-windows-mingw --output-on-failure -j "$jobs"; }

# The tests' lane: each leg's tests once its build has said how it ended (a file holding the
# build's exit status), one leg after another; the lines of each leg are shown whole when it ends.
run_tests() {
  local leg start status=0
  for leg in "${legs[@]}"; do
    while [ ! -s "$logs/$leg.built" ]; do sleep 1; done
    if [ "$(cat "$logs/$leg.built")" = 0 ]; then
      start=$SECONDS
      "test_$leg" > "$logs/$leg.tests" 2>&1 || status=1
      cat "$logs/$leg.tests"
      echo "== leg $leg tests: $((SECONDS - start)) s"
    else
      echo "== leg $leg tests: not run, its build failed"
      status=1
    fi
  done
  return $status
}

start=$SECONDS
status=0
bash scripts/install-deps.sh
run_tests &
tests=$!
for leg in "${legs[@]}"; do
  begun=$SECONDS
  built=0
  "build_$leg" > "$logs/$leg.build" 2>&1 || built=$?
  # A failed build's lines are shown in full; a good one's only in their last lines.
  if [ $built = 0 ]; then tail -n 3 "$logs/$leg.build"; else cat "$logs/$leg.build"; status=1; fi
  echo "== leg $leg build: $((SECONDS - begun)) s"
  echo $built > "$logs/$leg.built"
done
wait $tests || status=1
echo "== all legs: $((SECONDS - start)) s"
ccache --show-stats 2>/dev/null | grep -E '^ *(Hits|Misses)' || true
exit $status
