#!/usr/bin/env bash
# Uploads onto a full disk: a tiny tmpfs as the documents folder, in mount and network namespaces
# of this test's own. Each upload that cannot be written gets 500, leaves no temporary file and
# no folder it created, and an earlier file of the same name stays whole.
# Usage: disk_full.sh SERVER_HOST CURL
set -euo pipefail
host=$(realpath "$1")
curl=$2
script=$(realpath "$0")
source "$(dirname "$script")/../lib/harness.sh"
enter_private_network --mount "$script" "" "$host" "$curl"
make_scratch

documents=$work/home/Documents
library=$documents/.vemra.data
mkdir -p "$documents"
mount -t tmpfs -o size=512k tmpfs "$documents"
mounts+=("$documents")
mkdir "$library"
printf 'earlier' > "$library/wave.bin"
# 2 MB: past the first block it is written by the upload writer thread, which meets the full disk.
head -c 2000000 /dev/urandom > "$work/big.bin"

HOME=$work/home XDG_CONFIG_HOME=$work/home/.config "$host" >"$work/host-output.log" 2>"$work/host.log" &
pids+=($!)
port=$(wait_for_line 10 "$work/host.log" 's/^listening on port \([0-9]*\)$/\1/p') ||
  fail "the host did not start"
url=http://127.0.0.1:$port

upload() {  # upload STORED-NAME: prints the status, the reply body in $work/reply
  "$curl" -sS --max-time 60 -o "$work/reply" -w '%{http_code}' \
    -F "file=@$work/big.bin;filename=$1" "$url/upload"
}

# The disk fills while the file is written: 500, the earlier file whole, no temporary file.
status=$(upload wave.bin)
[ "$status" = 500 ] || fail "a full disk gave $status"
[ "$(cat "$work/reply")" = "Internal Server Error" ] || fail "reply: $(cat "$work/reply")"
[ "$(cat "$library/wave.bin")" = earlier ] || fail "the earlier file changed"
[ "$(ls -A "$library")" = wave.bin ] || fail "left behind: $(ls -A "$library")"
grep -q "Error thrown by handler." "$work/host.log" || fail "no error block"

# Into a library folder that does not exist yet: the folder the upload created goes again.
rm -rf "$library"
status=$(upload other.bin)
[ "$status" = 500 ] || fail "a full disk without a library folder gave $status"
[ -z "$(ls -A "$documents")" ] || fail "left behind in the documents folder: $(ls -A "$documents")"

# The server goes on, and a file that fits is stored.
printf 'small' > "$work/small.bin"
status=$("$curl" -sS --max-time 60 -o "$work/reply" -w '%{http_code}' \
  -F "file=@$work/small.bin;filename=wave.bin" "$url/upload")
[ "$status" = 200 ] || fail "a small upload gave $status"
[ "$(cat "$library/wave.bin")" = small ] || fail "the small upload was not stored"
echo "disk full: all checks passed"
