#!/usr/bin/env bash
# The library benchmarks. First the scan: a library of 10,000 waveform files, each with a
# description, a thumbnail and a negative variant, read by the program's scan and by the same
# file-system calls in a plain loop, and the event loop's longest stall during the scan. Then the
# start-up on that library (startup.sh), and the program's start on a library with a huge
# description and a pixel-bomb thumbnail (huge_side_files.sh). Prints the medians and ratios.
# Usage: bench/library/run.sh BUILD_DIR (with the targets bench_library_scan,
# bench_library_home_startup, bench_library_minimal_window and vemradyne built).
set -euo pipefail
build=$(realpath "${1:?build directory}")
bench="$build/bench/library"
source "$(dirname "$0")/../../tests/lib/harness.sh"
make_scratch
home="$work/home"
mkdir -p "$home/Documents"
mkdir -m 700 "$home/run"

echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench/bench_library_scan" "$home/Documents"

bash "$(dirname "$0")/startup.sh" "$build" "$home"

bash "$(dirname "$0")/huge_side_files.sh" "$build"
