#!/usr/bin/env bash
# Runs Windows test programs under Wine, in a Wine prefix of their own that is made on the first
# run (which takes Wine a while) and kept for the next. Fails when any of them fails.
# Usage: run_under_wine.sh WINE64 WINESERVER PREFIX PROGRAM...
set -euo pipefail
wine64=$1 wineserver=$2
export WINEPREFIX=$3
shift 3

# No debug channels, no offer to install Mono or Gecko, and no window: the programs are consoles.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$(dirname "$WINEPREFIX")"

# The prefix's Wine server goes with the run, so that nothing is left behind holding the output.
trap '"$wineserver" -k 2>/dev/null || true' EXIT

status=0
for program in "$@"; do
  echo "== $(basename "$program")"
  timeout 300 "$wine64" "$program" || { code=$?; echo "FAIL: $(basename "$program") ended with $code"; status=1; }
done
exit $status
