#!/usr/bin/env bash
# The library benchmarks. First the scan: a library of 10,000 waveform files, each with a
# description, a thumbnail and a negative variant, read by the program's scan and by the same
# file-system calls in a plain loop, and the event loop's longest stall during the scan. Then the
# start-up: the program's own start-up on that library against a minimal Qt Quick window, each
# timed from its launch to its first frame, in alternating rounds, with a Material-style window
# of Qt Quick Controls beside them to tell the stack's share. Prints the medians and ratios.
# Usage: bench/library/run.sh BUILD_DIR (with the targets bench_library_scan,
# bench_library_home_startup and bench_library_minimal_window built).
set -euo pipefail
build=$(realpath "${1:?build directory}")
bench="$build/bench/library"
rounds=7

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home/Documents"
mkdir -m 700 "$home/run"

echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench/bench_library_scan" "$home/Documents"

# Both programs start the same way: a clean environment whose HOME holds the library just scanned,
# Qt's offscreen platform with the software scene graph (what the program picks on a machine with
# no display), and a private network namespace, so that the upload server's port 8080 meets
# nothing of this machine's. The launch time is taken just before the program is executed.
launch() {
  unshare -rn env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
    bash -c 'export VEM_BENCH_LAUNCHED_AT=$EPOCHREALTIME; exec "$@"' launch "$@"
}

# One unmeasured launch of each first, which fills the QML and page caches.
launch "$bench/bench_library_minimal_window" > /dev/null
launch "$bench/bench_library_home_startup" > /dev/null
for _ in $(seq "$rounds"); do
  launch "$bench/bench_library_minimal_window" | sed 's/^/minimal /'
  launch "$bench/bench_library_minimal_window" material | sed 's/^/material /'
  launch "$bench/bench_library_home_startup" | sed 's/^/home /'
done > "$work/startup"

runs() { awk -v who="$1" -v what="$2" '$1 == who && $2 == what { print $3 }' "$work/startup"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
report() {
  printf '%s (median of %d): %.1f ms  runs ms: %s\n' "$1" "$rounds" "$(runs "$2" "$3" | median)" \
    "$(runs "$2" "$3" | tr '\n' ' ')"
}
report "minimal Qt Quick window, launch to first frame" minimal first-frame
report "Material-style Qt Quick Controls window, launch to first frame" material first-frame
report "home screen on the library, launch to first frame" home first-frame
report "home screen on the library, launch to the frame after the scan's redraw" home library-shown
awk -v minimal="$(runs minimal first-frame | median)" -v material="$(runs material first-frame | median)" \
  -v home="$(runs home first-frame | median)" 'BEGIN {
    printf "start-up ratio, home screen / minimal window: %.2f (target <= 1.5)\n", home / minimal
    printf "start-up ratio, Material-style window / minimal window: %.2f\n", material / minimal
    printf "start-up ratio, home screen / Material-style window: %.2f\n", home / material
  }'
