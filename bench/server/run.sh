#!/usr/bin/env bash
# The upload server's benchmarks, in one run:
# 1. a 512 MiB upload with a plain `curl -F` against two references storing the same file, each
#    replacing an earlier file of its name: nginx (one worker, as an unprivileged process) taking
#    it by WebDAV PUT with `curl -T` (the body to a temporary file, then renamed), and
#    socat -b 1048576 to a socat -b 1048576 receiver writing a file; in rounds that each begin
#    with another of them, best time of each. Since the server syncs what it stores, two more
#    rows say what that costs: the socat receiver's file synced once it is written (`sync FILE`),
#    the reference that also syncs, and `dd conv=fsync` of the same bytes, what the disk allows.
#    The running program itself (not this component host) takes the same upload in its own
#    network namespace, timed by the client. Beside every transfer the same client on 127.0.0.3
#    fetches our GET / every 20 ms and notes its slowest answer, so the reference runs show the
#    machine's own share of it. Our server's peak memory above its idle size, its loop's longest
#    stall and its longest turn measured inside its process come with it;
# 2. GET "/" with wrk on the running program (vemradyne under Xvfb) against nginx serving the same
#    page with an access log, over as many connections as one client address may hold on our
#    server, with the server-only host as an extra row (bench/server/get_rate.sh);
# 3. hostile clients from 127.0.0.2, one attack at a time, beside a polite client on 127.0.0.3:
#    the server's memory above its idle size and the polite client's slowest answer, against the
#    polite client alone.
# Everything runs on loopback, in a scratch folder on a disk (not tmpfs), removed at the end; the
# running program in a network namespace of its own (program_upload.sh).
# Usage: bench/server/run.sh BUILD_DIR [upload] (with the targets bench_server_host and vemradyne
# built; with "upload" only the first part runs).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:?build directory}")
source "$source_dir/tests/lib/harness.sh"
only=${2:-}
rounds=6
size=$((512 * 1024 * 1024))
probe_limit=120  # seconds: no transfer here takes that long

# A scratch folder on a disk: on tmpfs every transfer would be a copy in memory.
scratch_base=${TMPDIR:-/tmp}
[ "$(stat -f -c %T "$scratch_base")" = tmpfs ] && scratch_base=$build
make_scratch "$scratch_base"
chmod 755 "$work"  # nginx runs as nobody

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
listening() { wait_for_port 10 "$1" || fail "nothing listens on port $1"; }
seconds() { date +%s.%N; }
since() { awk -v from="$1" -v now="$(seconds)" 'BEGIN { printf "%.6f", now - from }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
larger() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a > b) ? a : b }'; }

# The server, with its own documents folder, commands on a pipe and its log in files. The access
# log goes through a pipe, as the program's goes to the system's journal: written straight to a
# file on the disk that the uploads fill, each line could wait for the file system's journal.
mkfifo "$work/commands"
mkdir -p "$work/home/Documents/.vemra.data"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$build/bench/server/bench_server_host" \
  < "$work/commands" > >(cat > "$work/server.access") 2> "$work/server.log" &
server_pid=$!
pids+=("$server_pid")
exec 3> "$work/commands"
port=$(wait_for_line 10 "$work/server.log" 's/^listening on port \([0-9]*\)$/\1/p') ||
  fail "the server did not start"
stored="$work/home/Documents/.vemra.data/wave.bin"
kib() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$server_pid/status"; }

# nginx with one worker: the page for wrk, and WebDAV PUT into dav/, its request bodies kept in a
# folder on the same disk so that the finished body is renamed, not copied.
mkdir -p "$work/www" "$work/nginx/logs" "$work/nginx/tmp" "$work/nginx/dav"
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
  client_max_body_size 0;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    location / { index index.html; }
    location /dav/ { root $work/nginx; dav_methods PUT; }
  }
}
CONF
unprivileged=()
if [ "$(id -u)" = 0 ]; then
  chown -R nobody:nogroup "$work/nginx"
  unprivileged=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
"${unprivileged[@]}" nginx -e "$work/nginx/logs/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
listening "$nginx_port"
nginx_stored="$work/nginx/dav/wave.bin"

upload="$work/wave.bin"
head -c "$size" /dev/urandom > "$upload"
chmod 644 "$upload"
cat "$upload" > /dev/null  # into the page cache
curl -s -o /dev/null "http://127.0.0.1:$port/"  # the page is read once, at the first request

# The longest stall and the longest turn the server printed for the latest "stop".
stalls_seen=0
stalls_told() { [ "$(grep -c '^longest stall' "$work/server.log")" -ge "$stalls_seen" ]; }
last_stall() {
  wait_until 50 stalls_told || true
  grep '^longest stall' "$work/server.log" | tail -1
}

# measured NAME COMMAND...: runs one transfer beside the page probe and the in-process stall
# meters; sets $elapsed (s), $probe_ms (the probe's slowest answer), $loop_ms (the loop's longest
# stall) and $turn_ms (its longest turn in processor time).
measured() {
  local name=$1; shift
  rm -f "$work/probe.ready" "$work/probe.stop"
  python3 "$source_dir/bench/server/page_probe.py" "$port" "$work/probe.ready" "$work/probe.stop" \
    "$probe_limit" > "$work/probe.out" &
  local probe=$!
  wait_until 100 test -e "$work/probe.ready" || fail "the page probe did not start"
  echo start >&3
  local start; start=$(seconds)
  "$@"
  elapsed=$(since "$start")
  echo stop >&3
  stalls_seen=$((stalls_seen + 1))
  touch "$work/probe.stop"
  wait "$probe" || fail "the page probe failed beside $name"
  probe_ms=$(awk '{ print $2 }' "$work/probe.out")
  loop_ms=$(last_stall | awk '{ printf "%.1f", $3 / 1e6 }')
  turn_ms=$(last_stall | awk '{ printf "%.1f", $6 / 1e6 }')
}
# Each transfer replaces an earlier file of its name, as a repeated upload does: the system's
# work of replacing a file (the flush the file system starts for it) is part of the measure.
program_home="$work/program-home"
mkdir -p "$program_home/Documents/.vemra.data"
program_stored="$program_home/Documents/.vemra.data/wave.bin"
fresh_disk() {
  for target in "$work/received.bin" "$stored" "$nginx_stored" "$program_stored" "$work/dd.bin"; do
    rm -f "$target"
    [ -d "$(dirname "$target")" ] && printf 'earlier' > "$target"
  done
  [ "$(id -u)" = 0 ] && chown nobody:nogroup "$nginx_stored"
  sync
}

socat_upload() {
  local socat_port; socat_port=$(free_port)
  socat -u -b 1048576 "TCP-LISTEN:$socat_port,bind=127.0.0.1,reuseaddr" \
    "OPEN:$work/received.bin,creat,trunc" &
  local receiver=$!
  listening "$socat_port"
  socat -u -b 1048576 "OPEN:$upload" "TCP:127.0.0.1:$socat_port"
  wait "$receiver"
}
socat_synced_upload() {
  socat_upload
  sync "$work/received.bin"
}
# What the disk allows: the same bytes written and synced, no network.
disk_upload() {
  dd if="$upload" of="$work/dd.bin" bs=1M conv=fsync status=none
}
# Timed by the client inside the namespace: the program's start is not part of it.
running_upload() {
  elapsed=$(bash "$source_dir/bench/server/program_upload.sh" "$build/app/vemradyne" \
    "$program_home" "$upload")
}
nginx_upload() {
  local status
  status=$(curl -sS -o /dev/null -w '%{http_code}' -T "$upload" "http://127.0.0.1:$nginx_port/dav/wave.bin")
  [ "$status" = 201 ] || [ "$status" = 204 ] || fail "nginx PUT gave $status"
}
program_upload() {
  local reply
  reply=$(curl -sS -F "file=@$upload;filename=wave.bin" "http://127.0.0.1:$port/upload")
  [ "$reply" = "File uploaded: wave.bin" ] || fail "upload failed: $reply"
}

echo "-- 512 MiB upload, $rounds rounds: best time, slowest GET / beside it"
declare -A best worst_probe worst_loop worst_turn
worst_growth=0
names=(socat socat_synced disk nginx program running)
for round in $(seq "$rounds"); do
  line="round $round:"
  # Each round begins with another of them, so that none always follows the same one.
  for i in "${!names[@]}"; do
    name=${names[(i + round) % ${#names[@]}]}
    fresh_disk
    if [ "$name" = program ]; then
      idle=$(kib VmRSS)
      echo 5 > "/proc/$server_pid/clear_refs"  # the peak restarts from the idle size
    fi
    if [ "$name" = running ]; then
      running_upload
      cmp -s "$upload" "$program_stored" || fail "the program's file differs"
      best[$name]=$(smaller "$elapsed" "${best[$name]:-}")
      line+=$(printf '\n  %-12s %.3f s' "$name" "$elapsed")
      continue
    fi
    measured "$name" "${name}_upload"
    case $name in
      socat | socat_synced) cmp -s "$upload" "$work/received.bin" || fail "socat's file differs" ;;
      disk) cmp -s "$upload" "$work/dd.bin" || fail "dd's file differs" ;;
      nginx) cmp -s "$upload" "$nginx_stored" || fail "nginx's file differs" ;;
      program)
        cmp -s "$upload" "$stored" || fail "the stored file differs from the upload"
        growth=$(($(kib VmHWM) - idle))
        (( growth > worst_growth )) && worst_growth=$growth ;;
    esac
    best[$name]=$(smaller "$elapsed" "${best[$name]:-}")
    worst_probe[$name]=$(larger "$probe_ms" "${worst_probe[$name]:-}")
    worst_loop[$name]=$(larger "$loop_ms" "${worst_loop[$name]:-}")
    worst_turn[$name]=$(larger "$turn_ms" "${worst_turn[$name]:-}")
    line+=$(printf '\n  %-12s %.3f s, GET / <= %s ms, loop stall %s ms, turn %s ms' \
      "$name" "$elapsed" "$probe_ms" "$loop_ms" "$turn_ms")
  done
  echo "$line"
done
fresh_disk
awk -v size="$size" -v s="${best[socat]}" -v n="${best[nginx]}" -v p="${best[program]}" \
    -v ps="${worst_probe[socat]}" -v pn="${worst_probe[nginx]}" -v pp="${worst_probe[program]}" \
    -v ls="${worst_loop[socat]}" -v ln="${worst_loop[nginx]}" -v lp="${worst_loop[program]}" \
    -v ts="${worst_turn[socat]}" -v tn="${worst_turn[nginx]}" -v tp="${worst_turn[program]}" \
    -v ss="${best[socat_synced]}" -v d="${best[disk]}" -v r="${best[running]}" \
    -v growth="$worst_growth" 'BEGIN {
  printf "socat -b 1048576 loopback to file: %.3f s (%.2f GB/s)\n", s, size / s / 1e9
  printf "nginx, WebDAV PUT with curl -T:    %.3f s (%.2f GB/s)\n", n, size / n / 1e9
  printf "program, curl -F upload:           %.3f s (%.2f GB/s)\n", p, size / p / 1e9
  printf "throughput ratio, program / nginx: %.2f (target >= 1.0)\n", n / p
  printf "throughput ratio, program / socat: %.2f (stretch >= 0.7)\n", s / p
  printf "socat to file, then sync FILE:     %.3f s (%.2f GB/s)\n", ss, size / ss / 1e9
  printf "dd bs=1M conv=fsync, the disk:     %.3f s (%.2f GB/s)\n", d, size / d / 1e9
  printf "running program, curl -F upload:   %.3f s (%.2f GB/s)\n", r, size / r / 1e9
  printf "throughput ratio, running program / socat then sync: %.2f\n", ss / r
  printf "throughput ratio, running program / nginx (which does not sync): %.2f\n", n / r
  printf "throughput ratio, running program / the disk with fsync: %.2f\n", d / r
  printf "slowest GET / every 20 ms, worst round: %.1f ms uploading; %.1f ms beside socat, %.1f ms beside nginx\n", pp, ps, pn
  ref = ps > pn ? ps : pn
  printf "  over the slower reference: %.1f ms (target <= 30)\n", pp - ref
  printf "longest stall of the loop inside the server: %.1f ms uploading; %.1f ms beside socat, %.1f ms beside nginx\n", lp, ls, ln
  printf "longest turn of that loop, processor time: %.1f ms uploading; %.1f ms beside socat, %.1f ms beside nginx\n", tp, ts, tn
  printf "peak memory above idle during an upload, worst round: %.1f MiB (target <= 64)\n", growth / 1024
}'
rm -f "$upload"
[ "$only" = upload ] && exit 0

# GET "/" on the running program against nginx, the server-only host as an extra row, in a network
# namespace of their own.
bash "$source_dir/bench/server/get_rate.sh" "$build"

echo "-- hostile clients from 127.0.0.2, a polite client on 127.0.0.3"
python3 "$source_dir/tests/server/hostile_probe.py" measure "$build/tests/server/vem_server_host"
