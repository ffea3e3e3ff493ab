#!/usr/bin/env bash
# A service manager's stop: the running program, sent SIGTERM (systemctl stop), SIGINT (Ctrl-C)
# or SIGHUP (its terminal gone), must end its event loop and exit with status 0 within a few
# seconds, as when its window closes, so that a stop is never logged as a failure. It runs
# offscreen in a private network namespace, its upload server answering first.
# Usage: stop_signal.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
script=$(realpath "$0")

source "$(dirname "$script")/../lib/harness.sh"
enter_private_network "$script" "" "$program"
make_scratch
make_home
mkdir -p "$HOME/Documents/.vemra.data"

answers() { curl -s -o /dev/null --max-time 1 http://127.0.0.1:8080/; }

for signal in TERM INT HUP; do
  QT_QPA_PLATFORM=offscreen "$program" > "$work/program-$signal.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  wait_until 300 answers || fail "the program's upload server did not answer"
  kill -s "$signal" "$pid"
  # Bounded: a program that ignores the signal is ended after 10 s, and fails.
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; fail "SIG$signal did not end the program within 10 s"; }
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "after SIG$signal the program ended with status $status, not 0"
  echo "SIG$signal: the program ended cleanly"
done
