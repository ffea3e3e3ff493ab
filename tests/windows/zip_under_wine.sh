#!/usr/bin/env bash
# The zip a Windows user unpacks: made by CPack, unpacked alone into an empty folder, started under
# Wine with a fresh prefix and no Qt or compiler folder on its path, in a private network namespace.
# It must serve the page from "/", store an upload and show its Files page. A picture lands in PICTURE_FOLDER.
# Usage: zip_under_wine.sh CPACK BUILD_FOLDER PICTURE_FOLDER
set -euo pipefail
cpack=$1
build=$(realpath "$2")
pictures=$(realpath -m "$3")
script=$(realpath "$0")

if [ "${VEM_WINE_NAMESPACE:-}" != zip ]; then
  VEM_WINE_NAMESPACE=zip exec unshare --map-root-user --net bash "$script" "$@"
fi
ip link set lo up

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH QML2_IMPORT_PATH QT_PLUGIN_PATH
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do echo "--- $(basename "$log")"; cat "$log"; done
  exit 1
}
wait_until() {
  local tries=$1; shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

(cd "$build" && "$cpack" -G ZIP -B "$work/package" > "$work/cpack.log" 2>&1) || fail "CPack made no zip"
zip=$(ls "$work"/package/*.zip)
echo "zip: $(basename "$zip"), $(stat -c %s "$zip") bytes"
mkdir "$work/unpacked"
(cd "$work/unpacked" && python3 -m zipfile -e "$zip" .)
folder=$(ls -d "$work"/unpacked/*/)
[ -f "$folder/vemradyne.exe" ] || fail "no vemradyne.exe at the top of the zip's folder"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
pids+=($!)
wait_until 100 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
bash "$(dirname "$script")/fresh_wine_prefix.sh" make "$WINEPREFIX" > "$work/wineboot.log" 2>&1 ||
  fail "Wine made no prefix"
# One waveform in the library: with an empty library the window stays black under Wine.
library="$WINEPREFIX/drive_c/users/$(id -un)/Documents/.vemra.data"
mkdir -p "$library"
head -c 50000 /dev/urandom > "$library/a-first.bin"

(cd "$folder" && QSG_RHI_BACKEND=opengl exec /usr/lib/wine/wine64 ./vemradyne.exe) > "$work/program.log" 2>&1 &
pids+=($!)
window=$(timeout 120 xdotool search --sync --onlyvisible --name '^Vemradyne$' | head -n 1) ||
  fail "the program's window did not appear"
wait_until 300 curl -s -o /dev/null --max-time 2 http://127.0.0.1:8080/ || fail "no page from /"
curl -sS --max-time 10 http://127.0.0.1:8080/ > "$work/page.html" || fail "no page from /"
grep -qi "<html" "$work/page.html" || fail "the answer to / is no page"
echo "page from /: $(stat -c %s "$work/page.html") bytes"
head -c 100000 /dev/urandom > "$work/uploaded.bin"
curl -sS --max-time 60 -F "file=@$work/uploaded.bin;filename=b-uploaded.bin" http://127.0.0.1:8080/upload > /dev/null ||
  fail "the upload was not answered"
cmp "$work/uploaded.bin" "$library/b-uploaded.bin" || fail "the upload is not in the Documents folder"
echo "upload stored in the Documents folder's library"
# The Files page is on screen once the picture holds more than a background. Under Wine without
# a window manager the first frame may wait for an event: the pointer moves over the window, as a
# user's would.
mkdir -p "$pictures"
picture=$pictures/wine-zip-files.png
drawn() {
  import -display "$DISPLAY" -window root "$picture" &&
    [ "$(convert "$picture" -format %k info:)" -gt 16 ]
}
for step in $(seq 60); do
  drawn && break
  xdotool mousemove --window "$window" $((100 + step)) 100
  sleep 1
done
drawn || fail "the window shows no page"
echo "picture: $picture"
