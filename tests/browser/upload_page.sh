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
source "$here/../lib/harness.sh"

inside_private_network "$script" || npm ci --prefix "$npm_folder" --no-audit --no-fund --loglevel=error
enter_private_network "$script" "" "$program" "$npm_folder" "$pictures"
make_scratch

# The program in a home of its own, drawing offscreen even where a display is at hand.
make_home
mkdir -p "$HOME/Documents"
QT_QPA_PLATFORM=offscreen "$program" > "$work/program.log" 2>&1 &
pids+=($!)
wait_for_page 30 http://127.0.0.1:8080/ "${pids[-1]}" || fail "the upload server did not start"

mkdir -p "$pictures"
NODE_PATH="$npm_folder/node_modules" \
  VEM_PAGE="$here/../../assets/index.html" VEM_LIBRARY="$HOME/Documents/.vemra.data" VEM_PICTURES="$pictures" \
  node --test "$here/upload_page.test.cjs" || fail "the upload page's tests in the browser failed"
