#!/usr/bin/env bash
# GET "/" on the running program, as a user runs it (the built vemradyne, its screen on an X
# server of its own), against nginx with one worker serving the same page with an access log,
# with wrk over as many connections as one client address may hold on our server. The
# server-only host (the upload server alone on a QCoreApplication) is an extra row; its figure
# never stands for the program's. Rounds that each begin with another of the three; the best
# rate of each, and the least processor time per request each server took. Before the rounds, the program's processor time while it sits idle: a screen that
# redraws without cause would show there, and take its share from every request.
# Everything runs in a private network namespace of its own (unshare -rn), so the program's port
# 8080 meets nothing of this machine's and no traffic leaves its loopback.
# Usage: bench/server/get_rate.sh BUILD_DIR (with the targets vemradyne and bench_server_host
# built).
set -euo pipefail
script=$(realpath "$0")
source_dir=$(realpath "$(dirname "$script")/../..")
build=$(realpath "${1:?build directory}")
source "$source_dir/tests/lib/harness.sh"
enter_private_network "$script" "" "$build"
make_scratch
rounds=3
wrk_seconds=10
idle_seconds=3

listening() { wait_for_port 10 "$1" || fail "nothing listens on port $1"; }
larger() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a > b) ? a : b }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
# Processor time of a process so far, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# wrk's connections all come from 127.0.0.1, and our server lets one address hold only its share
# of the connection slots, closing the others at once: more connections than that would time how
# fast it refuses them and wrk reconnects, not how fast it answers.
per_address=$(sed -n 's/.*maxConnectionsPerAddress = \([0-9]*\);.*/\1/p' "$source_dir/server/server_limits.h")
[ -n "$per_address" ] || fail "no per-address share in server/server_limits.h"

# An X server of its own, on a display number it picks itself.
start_x_server

# The program as a user starts it, with a library folder and a home of its own. Its access log
# goes through a pipe, as it goes to the system's journal on the board.
mkdir -p "$work/home/Documents/.vemra.data" "$work/run"
chmod 700 "$work/run"
env -i HOME="$work/home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/run" \
  DISPLAY="$DISPLAY" "$build/app/vemradyne" > >(cat > "$work/program.access") 2> "$work/program.log" &
program_pid=$!
pids+=("$program_pid")
listening 8080

# The server-only host, on a port the system picks.
HOME="$work/home" "$build/bench/server/bench_server_host" < /dev/null \
  > >(cat > "$work/host.access") 2> "$work/host.log" &
host_pid=$!
pids+=("$host_pid")
host_port=$(wait_for_line 10 "$work/host.log" 's/^listening on port \([0-9]*\)$/\1/p') ||
  fail "the server host did not start"

# nginx with one worker, its access log in a file. Inside the namespace only its own user is
# mapped, as root, so nginx is told to stay that user.
mkdir -p "$work/www" "$work/nginx/logs" "$work/nginx/tmp"
cp "$source_dir/assets/index.html" "$work/www/index.html"
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
user root root;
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
    listen 127.0.0.1:8081;
    root $work/www;
    location / { index index.html; }
  }
}
CONF
nginx -e "$work/nginx/logs/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
pids+=("$nginx_pid")
listening 8081

declare -A pid_of=([nginx]=$nginx_pid [program]=$program_pid [host]=$host_pid)
declare -A url=(
  [nginx]="http://127.0.0.1:8081/"
  [program]="http://127.0.0.1:8080/"
  [host]="http://127.0.0.1:$host_port/"
)
for name in nginx program host; do
  body=$(curl -sS "${url[$name]}")  # the program reads its page once, at the first request
  [ "$body" = "$(cat "$source_dir/assets/index.html")" ] || fail "$name serves another page"
done

sleep 1  # the window's first frames are drawn
before=$(ticks "$program_pid")
sleep "$idle_seconds"
idle_percent=$(awk -v t="$(($(ticks "$program_pid") - before))" -v hz="$(getconf CLK_TCK)" \
  -v s="$idle_seconds" 'BEGIN { printf "%.1f", 100 * t / hz / s }')

echo "-- GET / with wrk -c $per_address (the connections one address may hold), ${wrk_seconds} s each, $rounds rounds: best rate"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# One wrk run against NAME: sets $r (requests/s) and $us (the server's processor time per
# request in microseconds, which other load on the machine sways far less than the rate).
measure() {
  local name=$1 before out
  before=$(ticks "${pid_of[$name]}")
  out=$(wrk -t1 -c"$per_address" -d"${wrk_seconds}s" "${url[$name]}")
  r=$(awk '$1 == "Requests/sec:" { print $2 }' <<< "$out")
  us=$(awk -v t="$(($(ticks "${pid_of[$name]}") - before))" -v hz="$(getconf CLK_TCK)" \
    '$2 == "requests" && $3 == "in" { printf "%.1f", t / hz * 1e6 / $1 }' <<< "$out")
}
declare -A best cheapest
order=(nginx program host nginx program)
for round in $(seq "$rounds"); do
  line="round $round:"
  for name in "${order[@]:$(((round - 1) % 3)):3}"; do
    measure "$name"
    best[$name]=$(larger "$r" "${best[$name]:-}")
    cheapest[$name]=$(smaller "$us" "${cheapest[$name]:-}")
    line+=$(printf ' %s %.0f/s (%s us/request)' "$name" "$r" "$us")
  done
  echo "$line"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
grep -q 'GET     \[200\] /$' "$work/program.access" || fail "the program logged no access line"
awk -v n="${best[nginx]}" -v p="${best[program]}" -v h="${best[host]}" -v idle="$idle_percent" \
    -v cn="${cheapest[nginx]}" -v cp="${cheapest[program]}" -v ch="${cheapest[host]}" 'BEGIN {
  printf "nginx, one worker, access log:              %.0f requests/s, %.1f us of processor time each\n", n, cn
  printf "program (vemradyne under Xvfb), access log: %.0f requests/s, %.1f us each\n", p, cp
  printf "server-only host, access log:               %.0f requests/s, %.1f us each (a component, not the program)\n", h, ch
  printf "request-rate ratio, program / nginx: %.2f (target >= 1.0)\n", p / n
  printf "processor time per request, nginx / program: %.2f\n", cn / cp
  printf "request-rate ratio, server-only host / nginx: %.2f\n", h / n
  printf "program idle, its screen shown: %s %% of one core\n", idle
}'
