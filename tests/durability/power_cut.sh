#!/usr/bin/env bash
# What the server said it stored, and the preference once changed, survive a power cut: the home
# folder is the power-cut file system, in mount and network namespaces of this test's own; right
# after the reply the power is cut, the server is killed, and what is left on the "disk" is read.
# Each case starts on a fresh file system.
# Usage: power_cut.sh POWER_CUT_FS SERVER_HOST PREFERENCE_SWITCH CURL
set -euo pipefail
fs=$(realpath "$1")
host=$(realpath "$2")
switch=$(realpath "$3")
curl=$4
script=$(realpath "$0")
source "$(dirname "$script")/../lib/harness.sh"
enter_private_network --mount "$script" "" "$fs" "$host" "$switch" "$curl"
make_scratch

home=$work/home
documents=$home/Documents
library=$documents/.vemra.data
fs_pid=
host_pid=
# The end of a case, and of the script: the power goes, as at a cut.
stop() {
  for pid in $host_pid $fs_pid; do
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  host_pid=
  fs_pid=
  umount "$home" 2>/dev/null || true
}
stop_more() { stop; }

head -c 3000000 /dev/urandom >"$work/3mb.bin"
head -c 20000 /dev/urandom >"$work/20kb.bin"
mkdir "$home"

# A fresh file system on the home folder, with the documents folder (and the library folder,
# unless told "no-library") already on the disk, as the board has them.
mount_fresh() {
  "$fs" "$home" 2>"$work/fs.log" &
  fs_pid=$!
  wait_until 100 grep -q " $home fuse" /proc/self/mounts || fail "the file system did not mount"
  mkdir "$documents"
  [ "${1:-}" = no-library ] || mkdir "$library"
  sync "$home" "$documents"
  [ "${1:-}" = no-library ] || sync "$library"
}

start_host() {
  # Emptied here, not by the host's own redirection, which may come after the first look below and
  # leave the previous host's port to be read.
  : >"$work/host.log"
  HOME=$home XDG_CONFIG_HOME=$home/.config "$host" >"$work/host-output.log" 2>"$work/host.log" &
  host_pid=$!
  port=$(wait_for_line 10 "$work/host.log" 's/^listening on port \([0-9]*\)$/\1/p') ||
    fail "the host did not start"
  url=http://127.0.0.1:$port/upload
}

# Writes a file and syncs it and its folder: a file that was already on the disk before the case.
put_on_disk() {  # put_on_disk PATH TEXT
  printf '%s' "$2" >"$1"
  sync "$1" "$(dirname "$1")"
}

cut_power() {
  stat "$home/.power-cut" >/dev/null 2>&1 || true
  grep -q "power cut" "$work/fs.log" || fail "the power was not cut"
  [ -z "$host_pid" ] || kill -9 "$host_pid"
  [ -z "$host_pid" ] || wait "$host_pid" 2>/dev/null || true
  host_pid=
}

upload() {  # upload FILE STORED-NAME: fails unless the reply says stored
  reply=$("$curl" -sS --max-time 60 -w ' %{http_code}' -F "file=@$1;filename=$2" "$url")
  [ "$reply" = "File uploaded: $2 200" ] || fail "upload of $2: $reply"
}

kept=0
lost=0
verdict() {  # verdict CASE: the last command's outcome
  if [ "$2" = 0 ]; then
    kept=$((kept + 1))
    echo "kept: $1"
  else
    lost=$((lost + 1))
    echo "LOST: $1"
  fi
}
same() { cmp -s "$1" "$2"; }

mount_fresh
start_host
upload "$work/3mb.bin" new3mb.bin
cut_power
same "$work/3mb.bin" "$library/new3mb.bin" && r=0 || r=1
verdict "a new 3 MB file" $r
stop

mount_fresh
start_host
upload "$work/20kb.bin" new20kb.bin
cut_power
same "$work/20kb.bin" "$library/new20kb.bin" && r=0 || r=1
verdict "a new 20 kB file" $r
stop

mount_fresh
put_on_disk "$library/wave.bin" earlier
start_host
upload "$work/20kb.bin" wave.bin
cut_power
same "$work/20kb.bin" "$library/wave.bin" && r=0 || r=1
verdict "a replacing upload" $r
stop

mount_fresh no-library
start_host
upload "$work/20kb.bin" first.bin
cut_power
same "$work/20kb.bin" "$library/first.bin" && r=0 || r=1
verdict "an upload that makes the library folder" $r
stop

# The cut comes while the body still arrives, slowly, once part of it is written.
mount_fresh
put_on_disk "$library/wave.bin" earlier
start_host
"$curl" -sS --max-time 60 --limit-rate 200k -o /dev/null -F "file=@$work/3mb.bin;filename=wave.bin" \
  "$url" 2>/dev/null &
curl_pid=$!
pids+=("$curl_pid")
part_written() { [ -n "$(find "$library" -name '.upload-*.part' -size +100k)" ]; }
wait_until 100 part_written || fail "the slow upload did not begin"
cut_power
kill "$curl_pid" 2>/dev/null || true
wait "$curl_pid" 2>/dev/null || true
[ "$(cat "$library/wave.bin")" = earlier ] && r=0 || r=1
verdict "the earlier file, after a cut during an upload" $r
stop

# The switch changes from a stored "off" to "on".
mount_fresh
preferences=$home/preferences
mkdir "$preferences"
sync "$home"
put_on_disk "$preferences/preferences.json" '{"neg":false}'
"$switch" "$preferences" true
cut_power
grep -q '"neg": *true' "$preferences/preferences.json" && r=0 || r=1
verdict "the preference, switched on" $r
stop

echo "$kept kept, $lost lost"

# A cut during one upload while another is stored beside it: the stored one syncs the folder with
# the first one's temporary file in it, which the cut leaves behind. The next start removes it,
# and nothing else.
mount_fresh
start_host
"$curl" -sS --max-time 60 --limit-rate 100k -o /dev/null -F "file=@$work/3mb.bin;filename=slow.bin" \
  "$url" 2>/dev/null &
curl_pid=$!
pids+=("$curl_pid")
part_begun() { [ -n "$(find "$library" -name '.upload-*.part')" ]; }
wait_until 100 part_begun || true  # the leftover is checked below
upload "$work/20kb.bin" beside.bin
cut_power
kill "$curl_pid" 2>/dev/null || true
wait "$curl_pid" 2>/dev/null || true
leftover=$(find "$library" -name '.upload-*.part')
[ -n "$leftover" ] || fail "the cut left no temporary file behind"
printf 'stale' >"$library/.upload-0123abcd.part"  # one of an earlier run's, on the disk
not_ours=".upload-.part .upload-0x12.part .upload-12.part.bak .upload-ABC.part x.part .upload-12345678901234567.part"
for name in $not_ours; do printf 'keep' >"$library/$name"; done
mkdir "$library/.upload-ab.part"
ln -s beside.bin "$library/.upload-cd.part"
start_host
# The removal runs on the upload writer ahead of any upload's writes: once an upload is answered,
# it is done.
upload "$work/20kb.bin" after.bin
for stale in "$leftover" "$library/.upload-0123abcd.part"; do
  [ ! -e "$stale" ] || fail "left at the start: $stale"
done
for name in $not_ours .upload-ab.part .upload-cd.part beside.bin; do
  [ -e "$library/$name" ] || fail "removed at the start: $name"
done
echo "removed at the start: $(basename "$leftover")"
stop

[ "$lost" = 0 ] || fail "$lost of $((kept + lost)) cases lost what was reported stored"
echo "power cut: all checks passed"
