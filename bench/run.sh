#!/usr/bin/env bash
# Installs what is missing, builds in release mode and runs every benchmark in turn. Each prints
# its figures and its ratios to a reference run in the same invocation; none of them is a test.
# The build directory is build-bench, or the one BENCH_BUILD_DIR names.
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/install-deps.sh
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"
for benchmark in bench/*/run.sh; do
  echo "== ${benchmark%/run.sh}"
  bash "$benchmark" "$build"
done
