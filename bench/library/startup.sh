#!/usr/bin/env bash
# The start-up benchmark: the program's own start-up against a minimal Qt Quick window, each timed
# from its launch to its first frame, with the same window showing one line of text and a
# Material-style window of Qt Quick Controls beside them to tell the share of the first text and
# of the stack. The four are launched in rounds, in an order that turns each
# round, so that none always follows the same one; medians of the wall-clock time and of the
# processor time each process has used by its first frame (the second is less swayed by other
# load on the machine).
# Usage: bench/library/startup.sh BUILD_DIR [HOME] (with the targets bench_library_home_startup
# and bench_library_minimal_window built). HOME holds the library the program starts on
# (run.sh passes the one its scan benchmark made); without it, an empty library.
set -euo pipefail
build=$(realpath "${1:?build directory}")
script=$(realpath "$0")
bench="$build/bench/library"
rounds=11
source "$(dirname "$script")/../../tests/lib/harness.sh"
enter_private_network "$script" "" "$@"
make_scratch
home=${2:-$work/home}
mkdir -p "$home/Documents"
mkdir -p -m 700 "$home/run"

# All four start the same way: a clean environment whose HOME holds the library, Qt's offscreen
# platform with the software scene graph (what the program picks on a machine with no display),
# in the script's private network namespace, so that the upload server's port 8080 meets nothing
# of this machine's. The launch time is taken just before the program is executed.
launch() {
  env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
    bash -c 'export VEM_BENCH_LAUNCHED_AT=$EPOCHREALTIME; exec "$@"' launch "$@"
}
run() {
  case $1 in
    minimal) launch "$bench/bench_library_minimal_window" ;;
    text) launch "$bench/bench_library_minimal_window" text ;;
    material) launch "$bench/bench_library_minimal_window" material ;;
    home) launch "$bench/bench_library_home_startup" ;;
  esac | sed "s/^/$1 /"
}

echo "start-up: $rounds rounds, load average $(cut -d' ' -f1-3 /proc/loadavg)"
# One unmeasured launch of each first, which fills the page cache.
order=(minimal text material home)
for who in "${order[@]}"; do run "$who" > /dev/null; done
for round in $(seq "$rounds"); do
  for i in "${!order[@]}"; do run "${order[(i + round) % ${#order[@]}]}"; done
done > "$work/startup"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Field 3 is the time since launch, field 4 the processor time, both in milliseconds.
runs() { awk -v who="$1" -v what="$2" -v field="$3" '$1 == who && $2 == what { print $field }' "$work/startup"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
report() {
  printf '%s (median of %d): %.1f ms, processor %.1f ms  runs ms: %s\n' "$1" "$rounds" \
    "$(runs "$2" "$3" 3 | median)" "$(runs "$2" "$3" 4 | median)" "$(runs "$2" "$3" 3 | tr '\n' ' ')"
}
report "minimal Qt Quick window, launch to first frame" minimal first-frame
report "minimal window with one line of text, launch to first frame" text first-frame
report "Material-style Qt Quick Controls window, launch to first frame" material first-frame
report "home screen, launch to first frame" home first-frame
report "home screen, launch to the frame after the scan's redraw" home library-shown
ratios() {
  awk -v what="$1" -v minimal="$(runs minimal first-frame "$2" | median)" \
    -v text="$(runs text first-frame "$2" | median)" \
    -v material="$(runs material first-frame "$2" | median)" -v home="$(runs home first-frame "$2" | median)" 'BEGIN {
      printf "%s: home screen / minimal window %.2f (target <= 1.5), window with one line of text / minimal window %.2f, Material-style window / minimal window %.2f, home screen / Material-style window %.2f\n", what, home / minimal, text / minimal, material / minimal, home / material
    }'
}
ratios "start-up ratio, wall clock" 3
ratios "start-up ratio, processor time" 4
