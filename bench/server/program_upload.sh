#!/usr/bin/env bash
# One upload to the running program: the program itself (offscreen, software scene graph) on its
# port 8080 in the private network namespace this script runs in (under `unshare -rn`), with its
# own home; times a plain `curl -F` of FILE to it and prints the seconds. The stored file replaces
# an earlier one of its name, as in the other rows.
# Usage: program_upload.sh PROGRAM HOME FILE
set -euo pipefail
program=$1
home=$2
file=$3
ip link set lo up
mkdir -p -m 700 "$home/run"
env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$home/run" \
  QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software "$program" >"$home/program.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
for _ in $(seq 200); do
  [ -n "$(ss -Hltn "sport = :8080")" ] && break
  sleep 0.05
done
[ -n "$(ss -Hltn "sport = :8080")" ] || { echo "the program did not listen"; exit 1; }
start=$EPOCHREALTIME
reply=$(curl -sS -F "file=@$file;filename=wave.bin" "http://127.0.0.1:8080/upload")
end=$EPOCHREALTIME
[ "$reply" = "File uploaded: wave.bin" ] || { echo "upload failed: $reply"; exit 1; }
awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
