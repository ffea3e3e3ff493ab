#!/usr/bin/env bash
# The zip a Windows user unpacks: made by scripts/package.sh windows, the README's command for it
# (VEM_QT_MINGW names the kit; the script works in build-windows-mingw/, so the test runs there), unpacked alone into an empty folder, started under
# Wine with a fresh prefix and no Qt or compiler folder on its path, in a private network namespace.
# It must serve the page from "/", store an upload and show its Files page. A picture lands in PICTURE_FOLDER.
# Usage: zip_under_wine.sh SOURCE_DIR BUILD_FOLDER PICTURE_FOLDER
set -euo pipefail
source_dir=$(realpath "$1")
build=$(realpath "$2")
pictures=$(realpath -m "$3")
script=$(realpath "$0")

source "$(dirname "$script")/../lib/harness.sh"
enter_private_network "$script" "" "$@"
make_scratch
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH QML2_IMPORT_PATH QT_PLUGIN_PATH
stop_more() { /usr/lib/wine/wineserver -k 2>/dev/null || true; }

[ "$build" = "$source_dir/build-windows-mingw" ] ||
  fail "scripts/package.sh windows packs $source_dir/build-windows-mingw, not this build ($build)"
bash "$source_dir/scripts/package.sh" windows > "$work/package.log" 2>&1 ||
  fail "scripts/package.sh windows made no zip"
zip=$(tail -n 1 "$work/package.log")
[ -f "$zip" ] || fail "scripts/package.sh windows named no zip"
echo "zip: $(basename "$zip"), $(stat -c %s "$zip") bytes"
mkdir "$work/unpacked"
(cd "$work/unpacked" && python3 -m zipfile -e "$zip" .)
folder=$(ls -d "$work"/unpacked/*/)
[ -f "$folder/vemradyne.exe" ] || fail "no vemradyne.exe at the top of the zip's folder"

start_x_server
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
