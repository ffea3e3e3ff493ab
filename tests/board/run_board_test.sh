#!/usr/bin/env bash
# The board test as CTest runs it: the package that the package's test left in PACKAGE_DIR, the
# board made (once per machine) in CACHE, the pictures left in PICTURES.
# Usage: run_board_test.sh PACKAGE_DIR CACHE PICTURES STAND_IN_GENERATOR [EMULATOR...]
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
package_dir=$1 cache=$2 pictures=$3
shift 3
packages=("$package_dir"/vemradyne_*_arm64.deb)
[ -f "${packages[0]}" ] || { echo "FAIL: no arm64 package in $package_dir"; exit 1; }
started=$(date +%s)
board=$(bash "$here/make_image.sh" "${packages[0]}" "$cache" | tail -n 1)
echo "the board: $board ($(cat "$board/made"); ready after $(($(date +%s) - started)) s here)"
exec python3 "$here/board_test.py" "$board" "${packages[0]}" "$pictures" "$@"
