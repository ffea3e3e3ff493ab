#!/usr/bin/env bash
# End to end, the built program against the stand-in generator, in a private network namespace
# whose loopback carries the generator's fixed address. A real click on the first card must
# deliver that card's waveform byte for byte; a click on Stop must then deliver the stop file. Then
# the generator hangs (accepts, never reads): the tap's delivery must give up after the program's
# 30 s with a reset and its one diagnostic line, and the next tap must be served again.
# Usage: generator_link.sh PROGRAM STAND_IN_GENERATOR [PICTURE_FOLDER]
set -euo pipefail
program=$(realpath "$1")
generator=$(realpath "$2")
pictures=$(realpath -m "${3:-.}")
script=$(realpath "$0")

source "$(dirname "$script")/../lib/harness.sh"
# The address and port the program has built in, read from where they are defined.
read_generator_address "$(dirname "$script")/../.."
host=$generator_host port=$generator_port
enter_private_network "$script" "$host" "$program" "$generator" "$pictures"
make_scratch

# A library of two waveforms and the stop file, in a home of its own.
make_home
library="$HOME/Documents/.vemra.data"
mkdir -p "$library" "$work/received"
# Larger than the system's buffers on a connection, so that it goes out only to a generator
# that reads.
head -c $((64 * 1024 * 1024)) /dev/urandom > "$library/a-first.bin"
head -c 200000 /dev/urandom > "$library/b-second.bin"
head -c 65536 /dev/zero > "$library/zero.bin"

# start_generator LOG [OPTION...]: the stand-in generator on the fixed address; sets $generator_pid.
start_generator() {
  local log=$1; shift
  "$generator" "$host:$port" "$@" > "$work/$log" 2>&1 &
  generator_pid=$!
  pids+=("$generator_pid")
  wait_until 100 grep -q '^listening on' "$work/$log" || fail "the stand-in generator did not start"
}
start_generator generator.log --into "$work/received"

start_x_server

# The link's diagnostics on, as docs/board.md tells an operator to turn them on.
QT_LOGGING_RULES=vemradyne.link.info=true QT_QPA_PLATFORM=xcb "$program" > "$work/program.log" 2>&1 &
pids+=($!)
window=$(program_window 60) ||
  fail "the program's window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")"  # WIDTH, HEIGHT

# The first card lies under the 64-pixel app bar, its thumbnail at its left.
click_until_recorded "$work/generator.log" 150 150 1 || fail "no waveform arrived after clicking the first card"
cmp "$work/received/0001.bin" "$library/a-first.bin" || fail "the generator did not receive a-first.bin"
echo "first card: the generator received a-first.bin ($(stat -c %s "$library/a-first.bin") bytes)"
mkdir -p "$pictures"
import -display "$DISPLAY" -window root "$pictures/e2e-playing.png" || true

# The round Stop button: 56 pixels, 16 in from the right and from the 72-pixel navigation bar.
click_until_recorded "$work/generator.log" $((WIDTH - 16 - 28)) $((HEIGHT - 72 - 16 - 28)) 2 || fail "nothing arrived after clicking Stop"
cmp "$work/received/0002.bin" "$library/zero.bin" || fail "the generator did not receive zero.bin"
echo "Stop: the generator received zero.bin ($(stat -c %s "$library/zero.bin") bytes)"
import -display "$DISPLAY" -window root "$pictures/e2e-stopped.png" || true

! grep -q 'lost' "$work/generator.log" || fail "a stream was lost"
[ "$(grep -c '^stream' "$work/generator.log")" -eq 2 ] || fail "more streams than clicks that should send"

# The generator hangs: it takes the connection and never reads a byte.
kill "$generator_pid"; wait "$generator_pid" 2>/dev/null || true
start_generator stuck.log --behaviour never-read
click_until_taken "$work/stuck.log" 150 150 1 || fail "no connection after clicking the first card"
stuck_line="a-first.bin not delivered to $host:$port - timeout: the generator took no bytes for 30 s"
wait_until 900 grep -qF "$stuck_line" "$work/program.log" || fail "the stuck delivery did not give up"
[ "$(grep -c 'not delivered' "$work/program.log")" -eq 1 ] || fail "more than the stuck delivery failed"
echo "stuck generator: the delivery gave up: $(grep -F "$stuck_line" "$work/program.log")"

# The generator is back: the next tap is served.
kill "$generator_pid"; wait "$generator_pid" 2>/dev/null || true
start_generator generator.log --into "$work/received"
click_until_recorded "$work/generator.log" 150 150 1 || fail "no waveform arrived after the stuck generator"
cmp "$work/received/0001.bin" "$library/a-first.bin" || fail "the generator did not receive a-first.bin after the stuck one"
echo "after the stuck generator: the next tap delivered a-first.bin"
