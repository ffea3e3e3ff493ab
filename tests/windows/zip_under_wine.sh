#!/usr/bin/env bash
# The zip a Windows user unpacks: made by scripts/package.sh windows, the README's command for it
# (VEM_QT_MINGW names the kit; the script works in build-windows-mingw/, so the test runs there), unpacked alone into an empty folder, started under
# Wine with a fresh prefix and no Qt or compiler folder on its path, in a private network namespace.
# It must serve the page from "/", store an upload, show its Files page and deliver a tap on its
# first card to the stand-in generator on the generator's fixed address (the generator under
# WINE_RUN with the KIT, in a process of its own). A picture lands in PICTURE_FOLDER.
# Usage: zip_under_wine.sh SOURCE_DIR BUILD_FOLDER PICTURE_FOLDER WINE_RUN KIT STAND_IN_GENERATOR
set -euo pipefail
source_dir=$(realpath "$1")
build=$(realpath "$2")
pictures=$(realpath -m "$3")
wine_run=$(realpath "$4")
kit=$5
generator=$(realpath "$6")
script=$(realpath "$0")

source "$(dirname "$script")/../lib/harness.sh"
read_generator_address "$source_dir"
enter_private_network "$script" "$generator_host" "$@"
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

# A tap on the first card, which lies under the 64-pixel app bar, delivers its waveform.
mkdir -p "$work/received"
"$wine_run" "$WINEPREFIX" "$kit" "$generator" "$generator_host:$generator_port" \
  --into "$work/received" > "$work/generator.log" 2>&1 &
pids+=($!)
wait_until 300 grep -q '^listening on' "$work/generator.log" || fail "the stand-in generator did not start"
delivered() { [ -f "$work/received/0001.bin" ] && cmp -s "$work/received/0001.bin" "$library/a-first.bin"; }
for _ in $(seq 30); do
  xdotool mousemove --window "$window" 150 150 click 1
  wait_until 20 delivered && break
done
delivered || fail "no waveform arrived after clicking the first card"
echo "first card: the generator received a-first.bin ($(stat -c %s "$library/a-first.bin") bytes)"
