#!/usr/bin/env bash
# Makes a Wine prefix afresh (make), or stops its Wine server (stop), so that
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
# Wine links the user's Documents, Desktop and the like to the Linux home folder: the Windows
# user gets folders of its own instead, so that a test never writes into this machine's home.
user_folder="$WINEPREFIX/drive_c/users/$(id -un)"
for link in "$user_folder"/*; do
  if [ -L "$link" ]; then
    rm "$link"
    mkdir "$link"
  fi
done
test -d "$user_folder/Documents"
