#!/usr/bin/env bash
# The Windows program's idle cost under Wine: the processor time (user and system) that the
# program and its Wine server take in 10 s on an idle Files page, with 16 idle keep-alive
# connections to its upload server (each after one GET "/", as a browser leaves them) against the
# same program with none, in alternating rounds; the median of each, and the difference as a share
# of one core. Wine's other processes of the prefix (services, the desktop) are shown apart. Runs
# in a private network namespace with an X server and a fresh Wine prefix of its own, in a scratch
# folder under SCRATCH_BASE (the folder of PROGRAM when not given).
# Usage: idle_connections.sh PROGRAM KIT [ROUNDS]
set -euo pipefail
program=$(realpath "$1")
kit=$2
rounds=${3:-3}
script=$(realpath "$0")
source_dir=$(cd "$(dirname "$script")/../.." && pwd)
wine_run=$source_dir/platform/windows/wine_run.sh
clients=16
seconds=10
# The server ends a connection idle for 15 s: the clients' answers, a settling second and the
# measure all fit inside that.
settle=1

source "$source_dir/tests/lib/harness.sh"
enter_private_network "$script" "" "$@"
make_scratch "${SCRATCH_BASE:-$(dirname "$program")}"
prefix=$work/prefix
stop_more() { WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; }

start_x_server
bash "$source_dir/tests/windows/fresh_wine_prefix.sh" make "$prefix" > "$work/wineboot.log" 2>&1 ||
  fail "Wine made no prefix"
QSG_RHI_BACKEND=opengl "$wine_run" "$prefix" "$kit" "$program" > "$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
program_window 300 > /dev/null || fail "the program's window did not appear"
wait_until 300 curl -s -o /dev/null --max-time 2 http://127.0.0.1:8080/ || fail "no page from /"

# The processes of the prefix, by the WINEPREFIX they run with; the Wine server among them.
prefix_processes() {
  local environ
  for environ in /proc/[0-9]*/environ; do
    tr '\0' '\n' 2>/dev/null < "$environ" | grep -qxF "WINEPREFIX=$prefix" &&
      basename "$(dirname "$environ")"
  done
  return 0
}
wine_server() {
  local pid
  for pid in $(prefix_processes); do
    [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == */wineserver* ]] && echo "$pid"
  done
  return 0
}
# Processor time of PIDS so far, in clock ticks: user and system, fields 14 and 15 of stat.
ticks() {
  local pid total=0 fields
  for pid in "$@"; do
    fields=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null) || continue
    total=$((total + $(echo "$fields" | awk '{ print $12 + $13 }')))
  done
  echo "$total"
}
hz=$(getconf CLK_TCK)
server=$(wine_server)
[ -n "$server" ] || fail "no Wine server runs for the prefix"
echo "measured: $(tr '\0' ' ' < "/proc/$program_pid/cmdline" | sed 's/ *$//') (pid $program_pid) and the Wine server (pid $server)"
sleep 3  # the start's work is done

# measure: sets $main (program and Wine server) and $rest (the prefix's other processes, as
# "COUNT processes SECONDS"), in seconds of processor time over the measure.
measure() {
  local others=() pid
  for pid in $(prefix_processes); do
    [ "$pid" = "$program_pid" ] || [ "$pid" = "$server" ] || others+=("$pid")
  done
  local main_before rest_before
  main_before=$(ticks "$program_pid" "$server")
  rest_before=$(ticks "${others[@]}")
  sleep "$seconds"
  main=$(awk -v t=$(($(ticks "$program_pid" "$server") - main_before)) -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }')
  rest=$(awk -v t=$(($(ticks "${others[@]}") - rest_before)) -v hz="$hz" -v n=${#others[@]} \
    'BEGIN { printf "%d processes %.2f", n, t / hz }')
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "-- the idle program under Wine, processor time in ${seconds} s (program + Wine server), $rounds rounds"
none=() held=()
for round in $(seq "$rounds"); do
  measure
  none+=("$main")
  line="round $round: none $main s (others: $rest s)"
  rm -f "$work/clients.ready" "$work/clients.stop"
  python3 "$source_dir/bench/windows/idle_clients.py" 8080 "$clients" "$work/clients.ready" \
    "$work/clients.stop" $((seconds + settle + 30)) > "$work/clients.out" 2> "$work/clients.log" &
  client_pid=$!
  wait_until 300 test -e "$work/clients.ready" || fail "the $clients clients got no answers"
  sleep "$settle"
  measure
  touch "$work/clients.stop"
  wait "$client_pid" || fail "an idle connection did not stay open through the measure"
  held+=("$main")
  echo "$line, $clients connections $main s (others: $rest s)"
  sleep 2  # the connections' ends are handled
done
awk -v none="$(median "${none[@]}")" -v held="$(median "${held[@]}")" -v clients="$clients" \
    -v seconds="$seconds" 'BEGIN {
  printf "no connections:           %.2f s per %d s (median)\n", none, seconds
  printf "%2d idle connections:      %.2f s per %d s (median)\n", clients, held, seconds
  printf "ratio, connections / none: %.2f\n", (none > 0 ? held / none : 0)
  printf "difference: %.1f %% of a core (target <= 5)\n", (held - none) / seconds * 100
}'
