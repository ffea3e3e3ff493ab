#!/usr/bin/env bash
# The upload server's benchmarks, in one run:
# 1. a 1 GiB upload with a plain `curl -F` against the loopback-to-file limit (socat -b 1048576
#    to a socat -b 1048576 receiver writing a file), in alternating rounds, best of each; with the
#    server's peak memory above its idle size and the event loop's longest stall, both measured
#    inside the server's process;
# 2. GET "/" with wrk, 50 connections, against nginx with one worker serving the same page with
#    an access log;
# 3. hostile clients from 127.0.0.2, one attack at a time, beside a polite client on 127.0.0.3:
#    the server's memory above its idle size and the polite client's slowest answer, against the
#    polite client alone.
# Usage: bench/server/run.sh BUILD_DIR (with the target bench_server_host built).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:?build directory}")
rounds=3
size=$((1024 * 1024 * 1024))
wrk_seconds=10

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
wait_for_port() {
  for _ in $(seq 200); do
    [ -n "$(ss -Hltn "sport = :$1")" ] && return 0  # without connecting: socat takes one client
    sleep 0.05
  done
  echo "nothing listens on port $1"; exit 1
}
seconds() { date +%s.%N; }
since() { awk -v from="$1" -v now="$(seconds)" 'BEGIN { printf "%.6f", now - from }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

# The server, with its own documents folder, commands on a pipe and its log in files.
mkfifo "$work/commands"
mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$build/bench/server/bench_server_host" \
  < "$work/commands" > "$work/access.log" 2> "$work/server.err" &
server_pid=$!
pids+=("$server_pid")
exec 3> "$work/commands"
for _ in $(seq 200); do grep -q '^listening on port' "$work/server.err" && break; sleep 0.05; done
port=$(sed -n 's/^listening on port \([0-9]*\)$/\1/p' "$work/server.err")
[ -n "$port" ] || { echo "the server did not start"; exit 1; }
stored="$work/home/Documents/.vemra.data/wave.bin"
kib() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$server_pid/status"; }

upload="$work/wave.bin"
head -c "$size" /dev/urandom > "$upload"
cat "$upload" > /dev/null  # into the page cache
curl -s -o /dev/null "http://127.0.0.1:$port/"  # the page is read once, at the first request

# The longest stall the server printed for the latest "stop".
stalls_seen=0
last_stall_ns() {
  for _ in $(seq 100); do
    [ "$(grep -c '^longest stall' "$work/server.err")" -ge "$stalls_seen" ] && break
    sleep 0.05
  done
  grep '^longest stall' "$work/server.err" | tail -1 | awk '{ print $3 }'
}

echo "-- 1 GiB upload, best of $rounds alternating rounds"
best_socat=; best_program=; worst_stall=0; worst_idle_stall=0; worst_growth=0
for round in $(seq "$rounds"); do
  rm -f "$work/received.bin" "$stored"
  sync
  socat_port=$(free_port)
  socat -u -b 1048576 "TCP-LISTEN:$socat_port,bind=127.0.0.1,reuseaddr" \
    "OPEN:$work/received.bin,creat,trunc" &
  receiver=$!
  wait_for_port "$socat_port"
  echo start >&3  # the idle server's loop under the same load: the machine's own share of stalls
  start=$(seconds)
  socat -u -b 1048576 "OPEN:$upload" "TCP:127.0.0.1:$socat_port"
  wait "$receiver"
  socat_time=$(since "$start")
  echo stop >&3
  stalls_seen=$((stalls_seen + 1))
  idle_stall_ns=$(last_stall_ns)
  rm -f "$work/received.bin"
  sync

  idle=$(kib VmRSS)
  echo 5 > "/proc/$server_pid/clear_refs"  # the peak restarts from the idle size
  echo start >&3
  start=$(seconds)
  reply=$(curl -sS -F "file=@$upload;filename=wave.bin" "http://127.0.0.1:$port/upload")
  program_time=$(since "$start")
  echo stop >&3
  stalls_seen=$((stalls_seen + 1))
  stall_ns=$(last_stall_ns)
  peak=$(kib VmHWM)
  [ "$reply" = "File uploaded: wave.bin" ] || { echo "upload failed: $reply"; exit 1; }
  cmp -s "$upload" "$stored" || { echo "the stored file differs from the upload"; exit 1; }

  printf 'round %d: socat %.3f s, program %.3f s, program peak %d KiB over its idle %d KiB,' \
    "$round" "$socat_time" "$program_time" $((peak - idle)) "$idle"
  printf ' longest stall %.1f ms uploading, %.1f ms idle beside socat\n' \
    "$((stall_ns / 1000))e-3" "$((idle_stall_ns / 1000))e-3"
  best_socat=$(smaller "$socat_time" "$best_socat")
  best_program=$(smaller "$program_time" "$best_program")
  (( stall_ns > worst_stall )) && worst_stall=$stall_ns
  (( idle_stall_ns > worst_idle_stall )) && worst_idle_stall=$idle_stall_ns
  (( peak - idle > worst_growth )) && worst_growth=$((peak - idle))
done
awk -v size="$size" -v s="$best_socat" -v p="$best_program" -v stall="$worst_stall" \
    -v idle_stall="$worst_idle_stall" -v growth="$worst_growth" 'BEGIN {
  printf "socat -b 1048576 loopback to file: %.3f s (%.2f GB/s)\n", s, size / s / 1e9
  printf "program, curl -F upload:           %.3f s (%.2f GB/s)\n", p, size / p / 1e9
  printf "throughput ratio, program / socat: %.2f (target >= 0.7)\n", s / p
  printf "peak memory above idle during an upload, worst round: %.1f MiB (target <= 64)\n", growth / 1024
  printf "longest event-loop stall during an upload, worst round: %.1f ms (target <= 30)\n", stall / 1e6
  printf "  reference: longest stall of the idle server while socat ran: %.1f ms\n", idle_stall / 1e6
}'
rm -f "$upload" "$stored"

echo "-- GET / with wrk -c 50, ${wrk_seconds} s each"
mkdir -p "$work/www" "$work/nginx/logs" "$work/nginx/tmp"
cp "$source_dir/assets/index.html" "$work/www/index.html"
nginx_port=$(free_port)
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  types { text/html html; }
  access_log $work/nginx/logs/access.log;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    location / { index index.html; }
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
wait_for_port "$nginx_port"
rate() { wrk -t1 -c50 -d"${wrk_seconds}s" "$1" | awk '$1 == "Requests/sec:" { print $2 }'; }
nginx_rate=$(rate "http://127.0.0.1:$nginx_port/")
program_rate=$(rate "http://127.0.0.1:$port/")
awk -v n="$nginx_rate" -v p="$program_rate" 'BEGIN {
  printf "nginx, one worker, access log: %.0f requests/s\n", n
  printf "program, access log:           %.0f requests/s\n", p
  printf "request-rate ratio, program / nginx: %.2f (target >= 0.5)\n", p / n
}'

echo "-- hostile clients from 127.0.0.2, a polite client on 127.0.0.3"
python3 "$source_dir/tests/server/hostile_probe.py" measure "$build/tests/server/vem_server_host"
