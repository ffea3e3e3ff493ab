#!/usr/bin/env bash
# The send as a user makes it: the built program under Xvfb, in a private network namespace whose
# loopback carries the generator's fixed address, with a library holding one 256 MiB waveform
# (already in the page cache) and the stop file. Each round, a real click on the card
# (xdotool) sends the waveform to a plain receiver on the generator's address, then a click on
# Stop sends the stop file, and `socat -b 1048576` sends the same 256 MiB into the same receiver;
# the rounds turn which of the two goes first. Each send is timed from just before its command
# (the click, or socat's start) to the receiver's last byte, and from the receiver's accept to its
# last byte. Meanwhile a probe asks the program's server for GET / every 20 ms from 127.0.0.3:
# its slowest answer beside the program's send, against the same probe beside socat's send (the
# program idle). The program's peak memory is taken over each of its sends.
# Usage: bench/link/tap_send.sh BUILD_DIR (with vemradyne and bench_link_plain_receiver built).
set -euo pipefail
build=$(realpath "${1:?build directory}")
script=$(realpath "$0")
source_dir=$(realpath "$(dirname "$script")/../..")
rounds=${TAP_ROUNDS:-5}
size=$((256 * 1024 * 1024))
probe_limit=60  # seconds: no send here takes that long

source "$source_dir/tests/lib/harness.sh"
read_generator_address "$source_dir"
host=$generator_host port=$generator_port
enter_private_network "$script" "$host" "$build"
make_scratch
streams() { grep -c '^stream' "$work/receiver.log" || true; }
has_streams() { [ "$(streams)" -ge "$1" ]; }

make_home
library="$HOME/Documents/.vemra.data"
mkdir -p "$library"
waveform="$library/a-wave.bin"
head -c "$size" /dev/urandom > "$waveform"
head -c 65536 /dev/zero > "$library/zero.bin"
cat "$waveform" > /dev/null  # into the page cache, for every sender alike

# Warm-up (tap and stop) plus, each round, a tap, a stop and socat's send.
"$build/bench/link/bench_link_plain_receiver" "$host" "$port" $((2 + 3 * rounds)) > "$work/receiver.log" &
pids+=($!)
wait_until 100 grep -q '^listening' "$work/receiver.log" || fail "the receiver did not start"

start_x_server

QT_QPA_PLATFORM=xcb "$build/app/vemradyne" > "$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window=$(program_window 60) ||
  fail "the program's window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")"  # WIDTH, HEIGHT
wait_until 200 curl -s -o /dev/null http://127.0.0.1:8080/ || fail "the program's server did not answer"
card=(150 150)                                        # the first card, under the app bar
stop=($((WIDTH - 16 - 28)) $((HEIGHT - 72 - 16 - 28))) # the round Stop button

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# Warm-up: the first clicks may land before the scan has listed the card.
for _ in $(seq 30); do
  click "${card[@]}"
  wait_until 40 has_streams 1 && break
done
has_streams 1 || fail "no stream arrived after clicking the card"
for _ in $(seq 30); do
  click "${stop[@]}"
  wait_until 40 has_streams 2 && break
done
has_streams 2 || fail "no stream arrived after clicking Stop"
sleep 0.5

kib() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$program_pid/status"; }
idle_kib=$(kib VmRSS)

# timed NAME COMMAND...: runs one send beside the page probe; appends "NAME START PROBE_MS
# PEAK_KIB" to the results, the receiver's line for it is matched later by order.
timed() {
  local name=$1; shift
  local expected=$(($(streams) + 1))
  rm -f "$work/probe.ready" "$work/probe.stop"
  python3 "$source_dir/bench/server/page_probe.py" 8080 "$work/probe.ready" "$work/probe.stop" \
    "$probe_limit" > "$work/probe.out" &
  local probe=$!
  wait_until 200 test -e "$work/probe.ready" || fail "the page probe did not start"
  sleep 0.3  # a few answers of the idle program before the send
  echo 5 > "/proc/$program_pid/clear_refs"  # the peak restarts from the current size
  local start
  start=$(date +%s.%N)
  "$@"
  wait_until 400 has_streams "$expected" || fail "$name: the receiver got no whole stream"
  sleep 0.3
  touch "$work/probe.stop"
  wait "$probe" || fail "the page probe failed beside $name"
  echo "$name $start $(awk '{ print $2 }' "$work/probe.out") $(kib VmHWM)" >> "$work/results"
  echo "$name" >> "$work/order"
}
echo warm-up >> "$work/order"
echo warm-up >> "$work/order"
tap() {
  timed tap click "${card[@]}"
  # Stop, so that the card can be tapped again; not timed.
  local expected=$(($(streams) + 1))
  click "${stop[@]}"
  wait_until 200 has_streams "$expected" || fail "no stream arrived after clicking Stop"
  echo stop >> "$work/order"
  sleep 0.3
}
socat_send() { timed socat socat -b 1048576 -u "FILE:$waveform" "TCP:$host:$port"; }

for round in $(seq "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then tap; socat_send; else socat_send; tap; fi
done
grep -q 'lost\|not delivered' "$work/program.log" && fail "a send failed"

# Each receiver line beside the sender it came from, in order; only the timed ones are kept.
grep '^stream' "$work/receiver.log" | paste -d' ' "$work/order" - |
  awk '$1 == "tap" || $1 == "socat"' > "$work/streams"
paste -d' ' "$work/results" "$work/streams" | awk -v size="$size" -v idle="$idle_kib" -v rounds="$rounds" '
  # $1 name $2 start $3 probe_ms $4 peak_kib | $5 name $6 "stream" $7 "N:" $8 bytes ... $11 accepted $13 last
  $1 != $5 { print "results out of order: " $0; bad = 1 }
  $8 != size { print "incomplete stream of " $1 ": " $8 " bytes"; bad = 1 }
  {
    n = $1; click = $13 - $2; stream = $13 - $11
    clicks[n] = clicks[n] sprintf(" %.0f", click * 1e3); streams[n] = streams[n] sprintf(" %.0f", stream * 1e3)
    if (!(n in best) || click < best[n]) best[n] = click
    if (!(n in bests) || stream < bests[n]) bests[n] = stream
    sum[n] += click; sums[n] += stream; count[n]++
    if ($3 > probe[n]) probe[n] = $3
    if ($4 > peak[n]) peak[n] = $4
  }
  END {
    if (bad) exit 1
    printf "%d rounds, turning order; times in ms (command start -> last byte | accept -> last byte)\n", rounds
    for (n in best)
      printf "%-6s best %.0f | %.0f, mean %.0f | %.0f; runs:%s |%s\n", n, best[n] * 1e3, bests[n] * 1e3,
        sum[n] / count[n] * 1e3, sums[n] / count[n] * 1e3, clicks[n], streams[n]
    printf "tap / socat -b 1048576, command start to last byte: best %.2f, mean %.2f (target >= 0.9)\n",
      best["socat"] / best["tap"], (sum["socat"] / count["socat"]) / (sum["tap"] / count["tap"])
    printf "tap / socat -b 1048576, accept to last byte:        best %.2f, mean %.2f\n",
      bests["socat"] / bests["tap"], (sums["socat"] / count["socat"]) / (sums["tap"] / count["tap"])
    printf "slowest GET / every 20 ms from 127.0.0.3: %.1f ms during the tap'\''s sends, %.1f ms during socat'\''s (reference; bound reference + 30 ms)\n",
      probe["tap"], probe["socat"]
    printf "program peak memory during its sends: %.1f MiB (idle %.1f MiB; bound file + 64 MiB = %.0f MiB)\n",
      peak["tap"] / 1024, idle / 1024, size / 1048576 + 64
  }'
