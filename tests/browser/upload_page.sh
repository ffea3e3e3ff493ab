#!/usr/bin/env bash
# The upload page in headless Chromium against the built program. The browser packages are
# installed from the lock file first; then the program and the browser run in a private network
# namespace, where 127.0.0.1:8080 is free whatever runs on this machine.
# Usage: upload_page.sh PROGRAM NPM_FOLDER PICTURE_FOLDER
set -euo pipefail
program=$(realpath "$1")
npm_folder=$(realpath "$2")
pictures=$(realpath -m "$3")
script=$(realpath "$0")
here=$(dirname "$script")

if [ -z "${VEM_BROWSER_NAMESPACE:-}" ]; then
  npm ci --prefix "$npm_folder" --no-audit --no-fund --loglevel=error
  VEM_BROWSER_NAMESPACE=1 exec unshare --map-root-user --net bash "$script" "$program" "$npm_folder" "$pictures"
fi
ip link set lo up

work=$(mktemp -d)
program_pid=""
cleanup() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

show_program_log() { echo "--- program output"; cat "$work/program.log"; }

# The program in a home of its own, drawing offscreen even where a display is at hand.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
QT_QPA_PLATFORM=offscreen "$program" > "$work/program.log" 2>&1 &
program_pid=$!

for _ in $(seq 100); do
  curl --noproxy '*' -s -o /dev/null "http://127.0.0.1:8080/" && break
  sleep 0.1
done
curl --noproxy '*' -s -o /dev/null "http://127.0.0.1:8080/" || { echo "FAIL: the upload server did not start"; show_program_log; exit 1; }

mkdir -p "$pictures"
status=0
NODE_PATH="$npm_folder/node_modules" \
  VEM_PAGE="$here/../../assets/index.html" VEM_LIBRARY="$HOME/Documents/.vemra.data" VEM_PICTURES="$pictures" \
  node --test "$here/upload_page.test.cjs" || status=$?
[ "$status" -eq 0 ] || show_program_log
exit "$status"
