#!/bin/sh
# Uploads onto a full disk: a tiny tmpfs as the documents folder, in a mount namespace of this
# test's own (run under `unshare -rm`). Each upload that cannot be written gets 500, leaves no
# temporary file and no folder it created, and an earlier file of the same name stays whole.
# Usage: disk_full.sh SERVER_HOST CURL
set -eu
host=$1
curl=$2

scratch=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  umount "$scratch/home/Documents" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

documents=$scratch/home/Documents
library=$documents/.vemra.data
mkdir -p "$documents"
mount -t tmpfs -o size=512k tmpfs "$documents"
mkdir "$library"
printf 'earlier' > "$library/wave.bin"
# 2 MB: past the first block it is written by the upload writer thread, which meets the full disk.
head -c 2000000 /dev/urandom > "$scratch/big.bin"

HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config "$host" >"$scratch/out" 2>"$scratch/err" &
pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on port \([0-9]*\)$/\1/p' "$scratch/err")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the host did not start"
url=http://127.0.0.1:$port

upload() {  # upload STORED-NAME: prints the status, the reply body in $scratch/reply
  "$curl" -sS --max-time 60 -o "$scratch/reply" -w '%{http_code}' \
    -F "file=@$scratch/big.bin;filename=$1" "$url/upload"
}

# The disk fills while the file is written: 500, the earlier file whole, no temporary file.
status=$(upload wave.bin)
[ "$status" = 500 ] || fail "a full disk gave $status"
[ "$(cat "$scratch/reply")" = "Internal Server Error" ] || fail "reply: $(cat "$scratch/reply")"
[ "$(cat "$library/wave.bin")" = earlier ] || fail "the earlier file changed"
[ "$(ls -A "$library")" = wave.bin ] || fail "left behind: $(ls -A "$library")"
grep -q "Error thrown by handler." "$scratch/err" || fail "no error block"

# Into a library folder that does not exist yet: the folder the upload created goes again.
rm -rf "$library"
status=$(upload other.bin)
[ "$status" = 500 ] || fail "a full disk without a library folder gave $status"
[ -z "$(ls -A "$documents")" ] || fail "left behind in the documents folder: $(ls -A "$documents")"

# The server goes on, and a file that fits is stored.
printf 'small' > "$scratch/small.bin"
status=$("$curl" -sS --max-time 60 -o "$scratch/reply" -w '%{http_code}' \
  -F "file=@$scratch/small.bin;filename=wave.bin" "$url/upload")
[ "$status" = 200 ] || fail "a small upload gave $status"
[ "$(cat "$library/wave.bin")" = small ] || fail "the small upload was not stored"
echo "disk full: all checks passed"
