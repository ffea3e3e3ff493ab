#!/usr/bin/env bash
# One upload to the running program: the program itself (offscreen, software scene graph) on its
# port 8080 in a private network namespace of this script's own, with its own home; times a plain
# `curl -F` of FILE to it and prints the seconds. The stored file replaces an earlier one of its
# name, as in the other rows.
# Usage: program_upload.sh PROGRAM HOME FILE
set -euo pipefail
program=$(realpath "$1")
home=$(realpath "$2")
file=$(realpath "$3")
script=$(realpath "$0")
source "$(dirname "$script")/../../tests/lib/harness.sh"
enter_private_network "$script" "" "$program" "$home" "$file"
make_scratch
mkdir -p -m 700 "$home/run"
env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$home/run" \
  QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software "$program" >"$work/program.log" 2>&1 &
pids+=($!)
wait_for_port 10 8080 || fail "the program did not listen"
start=$EPOCHREALTIME
reply=$(curl -sS -F "file=@$file;filename=wave.bin" "http://127.0.0.1:8080/upload")
end=$EPOCHREALTIME
[ "$reply" = "File uploaded: wave.bin" ] || fail "upload failed: $reply"
awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
