#!/usr/bin/env bash
# Makes the Windows tests' Wine prefix afresh (make), or stops its Wine server (stop), so that
# every run of the tests starts from a new Windows user and leaves no Wine process behind.
# Usage: fresh_wine_prefix.sh make|stop PREFIX
set -euo pipefail
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
/usr/lib/wine/wineserver -k 2>/dev/null || true
[ "$1" = make ] || exit 0
rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
timeout 300 /usr/lib/wine/wine64 wineboot -i
/usr/lib/wine/wineserver -w
test -d "$WINEPREFIX/drive_c/users/$(id -un)"
