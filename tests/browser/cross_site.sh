#!/usr/bin/env bash
# Pages of other sites against the built program, in headless Chromium and Firefox ESR. The
# browser packages are installed from the lock file first; then the program, the other site and
# the browsers run in a private network namespace, where 127.0.0.1:8080 is free whatever runs on
# this machine, and a mount namespace whose /etc/hosts resolves the names of the test:
# rebind.test (another site's domain, turned to the program), the machine's host name and a name
# the operator added (VEMRADYNE_ALLOWED_HOSTS) to 127.0.0.1.
# Usage: cross_site.sh PROGRAM NPM_FOLDER PICTURE_FOLDER
set -euo pipefail
program=$(realpath "$1")
npm_folder=$(realpath "$2")
pictures=$(realpath -m "$3")
script=$(realpath "$0")
here=$(dirname "$script")
source "$here/../lib/harness.sh"

inside_private_network "$script" || npm ci --prefix "$npm_folder" --no-audit --no-fund --loglevel=error
enter_private_network --mount "$script" "" "$program" "$npm_folder" "$pictures"
make_scratch

host_name=$(hostname)
added_name=gen.lab.test
{
  echo "127.0.0.1 localhost rebind.test $host_name $added_name"
  echo "::1 localhost"
} > "$work/hosts"
mount --bind "$work/hosts" /etc/hosts

# The program in a home of its own, drawing offscreen even where a display is at hand.
make_home
mkdir -p "$HOME/Documents/.vemra.data"
VEMRADYNE_ALLOWED_HOSTS=$added_name QT_QPA_PLATFORM=offscreen "$program" > "$work/program.log" 2>&1 &
pids+=($!)
wait_for_page 30 http://127.0.0.1:8080/ "${pids[-1]}" || fail "the upload server did not start"

mkdir -p "$pictures"
# The browsers' own sandboxes cannot be made inside this namespace; the test's is the namespace.
NODE_PATH="$npm_folder/node_modules" MOZ_DISABLE_CONTENT_SANDBOX=1 MOZ_DISABLE_GMP_SANDBOX=1 \
  MOZ_DISABLE_RDD_SANDBOX=1 MOZ_DISABLE_SOCKET_PROCESS_SANDBOX=1 \
  VEM_LIBRARY="$HOME/Documents/.vemra.data" VEM_PROGRAM_LOG="$work/program.log" \
  VEM_PICTURES="$pictures" VEM_SCRATCH="$work" VEM_HOST_NAME="$host_name" VEM_ADDED_NAME="$added_name" \
  node --test "$here/cross_site.test.cjs" || fail "the cross-site tests in the browsers failed"
