#!/usr/bin/env bash
# The board benchmark (board_bench.py): the arm64 package on the emulated board that the board
# test boots, from power-on to the Files page's first frame against the same board booting a
# minimal Qt Quick window the same way, and a tap's 64 MiB send over the board's generator port
# against socat from the same board to the same receiver. Makes the package (scripts/package.sh
# arm64, in build-arm64/), the reference window in an arm64 release build of its own
# (build-bench-arm64/, or the one BENCH_ARM64_BUILD_DIR names) and, once per machine, the board
# (tests/board/make_image.sh, as root). About 10 minutes with the board made.
# Usage: bench/board/run.sh BUILD_DIR (the host build, with stand_in_generator built).
set -euo pipefail
build=$(realpath "${1:?build directory}")
cd "$(dirname "$0")/../.."
arm64=${BENCH_ARM64_BUILD_DIR:-build-bench-arm64}
package=$(bash scripts/package.sh arm64 | tail -n 1)
cmake --preset arm64 -B "$arm64" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$arm64" --target bench_library_minimal_window > /dev/null
board=$(bash tests/board/make_image.sh "$package" | tail -n 1)
exec python3 bench/board/board_bench.py "$board" "$package" \
  "$arm64/bench/library/bench_library_minimal_window" "$build/tools/stand_in_generator/vem-stand-in-generator"
