#!/usr/bin/env bash
# Runs Windows test programs under Wine, in a Wine prefix of their own that is made on the first
# run (which takes Wine a while) and kept for the next. Fails when any of them fails, or when one
# that has said its last does not go (WINE_RUN, platform/windows/wine_run.sh, ends it); the
# prefix's Wine server, this script's own, goes with the run.
# Usage: run_under_wine.sh WINE_RUN WINESERVER PREFIX PROGRAM...
set -euo pipefail
wine_run=$1 wineserver=$2
export WINEPREFIX=$3
shift 3

# No window: the programs are consoles. Each says how many checks passed as its last line.
unset DISPLAY WAYLAND_DISPLAY
export VEM_WINE_LAST_LINE='^windows layer: [0-9]+ checks passed'
mkdir -p "$(dirname "$WINEPREFIX")"

# The prefix's Wine server goes with the run, so that nothing is left behind holding the output.
trap '"$wineserver" -k 2>/dev/null || true' EXIT

status=0
for program in "$@"; do
  echo "== $(basename "$program")"
  timeout 300 bash "$wine_run" "$WINEPREFIX" "" "$program" ||
    { code=$?; echo "FAIL: $(basename "$program") ended with $code"; status=1; }
done
exit $status
