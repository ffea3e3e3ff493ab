#!/usr/bin/env bash
# The send benchmarks. First the figure that counts: the program itself, tapped under Xvfb
# (tap_send.sh): a 256 MiB waveform from a real click to the last byte at a plain receiver, beside
# socat with 1 MiB blocks into the same receiver, with the loop's stall as a client sees it and
# the program's peak memory. Then extra rows from a component host: the same 256 MiB, already in
# the page cache, sent to the stand-in generator on 127.0.0.1 by the program's send path outside
# the program and by socat, in alternating rounds, plus the algorithm of reading the whole file
# and writing it in plain system calls; the receiver times each stream from the accepted
# connection to its end. It prints the throughput ratio to socat, the host's peak memory, and its
# event loop's longest stall (a 1 ms timer) beside the same meter on an idle loop during socat's.
# Then the first touch of fresh memory of the file's size, right after other memory was freed
# and after a few seconds with it free: what copying the file into fresh memory would cost on
# top, which the sender, holding one 1 MiB block at a time, never pays. Last, the program's memory
# while it sends a 3 GiB waveform (large_send_memory.sh; its Windows leg, under Wine, is run by
# hand with a Windows build).
# Usage: bench/link/run.sh BUILD_DIR (with the targets vemradyne, bench_link_plain_receiver,
# stand_in_generator, bench_link_send, bench_link_read_then_write and bench_link_first_touch
# built).
set -euo pipefail
build=$(realpath "${1:?build directory}")
source "$(dirname "$0")/../../tests/lib/harness.sh"
echo "-- the program itself, tapped under Xvfb"
bash "$(dirname "$0")/tap_send.sh" "$build"
echo "-- extra rows: the send path in a component host (not the program's figure)"
rounds=3
size=$((256 * 1024 * 1024))
senders=(socat program plain)

make_scratch

waveform="$work/waveform.bin"
head -c "$size" /dev/urandom > "$waveform"
cat "$waveform" > /dev/null  # into the page cache

"$build/tools/stand_in_generator/vem-stand-in-generator" 127.0.0.1:0 \
  --streams $((rounds * ${#senders[@]})) > "$work/receiver.log" &
receiver_pid=$!
pids+=("$receiver_pid")
port=$(wait_for_line 10 "$work/receiver.log" 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p') ||
  fail "the stand-in generator did not start"
streams_received() { [ "$(grep -c '^stream' "$work/receiver.log")" -ge "$1" ]; }

order=()
for round in $(seq "$rounds"); do
  for sender in "${senders[@]}"; do
    case $sender in
      socat)
        # The same loop meters on an idle program beside socat's send: the reference stall.
        "$build/bench/link/bench_link_send" --idle 2 >> "$work/idle.log" &
        meter_pid=$!
        sleep 0.2
        socat -b 1048576 -u "FILE:$waveform" "TCP:127.0.0.1:$port"
        wait "$meter_pid" ;;
      program) "$build/bench/link/bench_link_send" "$waveform" 127.0.0.1 "$port" >> "$work/program.log" ;;
      plain) "$build/bench/link/bench_link_read_then_write" "$waveform" 127.0.0.1 "$port" ;;
    esac
    order+=("$sender")
    # The next sender starts once the receiver has the whole stream; one it never gets shows
    # below as incomplete.
    wait_until 300 streams_received "${#order[@]}" || true
  done
done
wait "$receiver_pid" || true

printf '%s\n' "${order[@]}" > "$work/order"
grep '^stream' "$work/receiver.log" | paste -d' ' "$work/order" - | awk -v size="$size" '
  $4 != size { bad = 1; print "stream of " $1 " incomplete: " $0 }
  { t = $7; if (!($1 in best) || t < best[$1]) best[$1] = t; runs[$1] = runs[$1] " " t }
  END {
    if (bad) exit 1
    for (s in best)
      printf "%-8s best %.3f s  (%.2f GB/s)  runs:%s\n", s, best[s], size / best[s] / 1e9, runs[s]
    printf "throughput ratio, component host / socat -b 1048576: %.2f\n", best["socat"] / best["program"]
    printf "throughput ratio, component host / plain read-whole-then-write: %.2f\n", best["plain"] / best["program"]
  }'
awk -v size="$size" '{ for (i = 1; i <= NF; ++i) if ($i == "peak") { p = $(i + 1); if (p > peak) peak = p } }
  END { printf "component host peak memory during the send: %.1f MiB (file %.0f MiB, bound %.0f MiB)\n",
        peak / 1024, size / 1048576, size / 1048576 + 64 }' "$work/program.log"
echo "component host's event loop during its sends: $(sed -n 's/^loop //p' "$work/program.log" | tr '\n' ';')"
echo "an idle event loop beside socat's sends (reference): $(sed -n 's/^loop //p' "$work/idle.log" | tr '\n' ';')"
# Memory just freed is still backed; memory left free for a few seconds may have been taken back
# by a virtual machine's host. A copy of the file made in the benchmark's order would get the
# second kind.
"$build/bench/link/bench_link_first_touch" "$size" > /dev/null
soon=$("$build/bench/link/bench_link_first_touch" "$size")
sleep 3
later=$("$build/bench/link/bench_link_first_touch" "$size")
echo "first touch of $((size / 1048576)) MiB of fresh memory: ${soon} ms right after other memory was freed, ${later} ms after 3 s free"
echo "-- the program's memory while it sends 3 GiB"
bash "$(dirname "$0")/large_send_memory.sh" "$build"
