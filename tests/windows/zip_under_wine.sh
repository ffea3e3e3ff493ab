#!/usr/bin/env bash
# The zip a Windows user unpacks: made by scripts/package.sh windows, the command docs/windows.md
# gives for it (VEM_QT_MINGW names the kit), in this test's own build folder, unpacked alone into
# an empty folder, started under Wine with a fresh prefix and no Qt or compiler folder on its
# path, in a private network namespace, on a 1280x800 screen.
# First start, from a console (cmd /c in a terminal) on an empty library: the window lies within
# the screen and carries the program's icon, its first frame is drawn with no input at all, and
# the access line of a GET / and Qt's own messages show in that console.
# Second start, with a waveform and its output redirected: it must serve the page from "/" (its
# access line and Qt's messages in that output), store an upload, show its Files page and deliver
# a tap on its first card to the stand-in generator on the generator's fixed address (the
# generator under WINE_RUN with the KIT, in a process of its own). Pictures of both starts land
# in PICTURE_FOLDER.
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
# A home of its own: with the machine's, two Wine programs started at once beside each other
# (this test and another) shared what Wine and its OpenGL keep there, and one failed to draw.
make_home
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH QML2_IMPORT_PATH QT_PLUGIN_PATH
stop_more() { /usr/lib/wine/wineserver -k 2>/dev/null || true; }

bash "$source_dir/scripts/package.sh" windows "$build" > "$work/package.log" 2>&1 ||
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
library="$WINEPREFIX/drive_c/users/$(id -un)/Documents/.vemra.data"
mkdir -p "$library" "$pictures"

# The picture of the whole screen holds more than a background.
drawn() {
  import -display "$DISPLAY" -window root "$1" && [ "$(convert "$1" -format %k info:)" -gt 16 ]
}

# First start: typed at a console's prompt. script gives cmd a terminal, which Wine makes the
# console; what the program writes there is recorded, with the terminal's cursor moves.
(cd "$folder" && QSG_RHI_BACKEND=opengl exec script -qfec "/usr/lib/wine/wine64 cmd /c vemradyne.exe" \
  "$work/console.raw") < /dev/null > /dev/null 2>&1 &
console_pid=$!
pids+=($console_pid)
# On a busy machine a start under Wine has taken over two minutes to show its window.
window=$(program_window 300) ||
  fail "the program's window did not appear when started from a console"
eval "$(xdotool getwindowgeometry --shell "$window")"  # X, Y, WIDTH, HEIGHT
read -r screen_width screen_height < <(xdotool getdisplaygeometry)
echo "window: ${WIDTH}x$HEIGHT at $X,$Y on a ${screen_width}x$screen_height screen"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_width" ] &&
  [ $((Y + HEIGHT)) -le "$screen_height" ] || fail "the window reaches beyond the screen"
# Wine hands the window's icon to X: the executable's, in the tile's and the wave's colours (Wine's
# own icon for a program without one has neither); a picture of it, four times its size.
icon=$pictures/wine-zip-window-icon.png
xprop -id "$window" -f _NET_WM_ICON 32c '=$0+' _NET_WM_ICON | python3 -c '
import collections, re, sys
numbers = [int(n) for n in re.findall(r"\d+", sys.stdin.read().partition("=")[2])]
width, height = numbers[:2]
pixels = numbers[2:2 + width * height]
colours = [hex(colour) for colour, _ in collections.Counter(pixels).most_common(2)]
print(width, height, *colours, file=sys.stderr)
sys.stdout.buffer.write(b"".join(((p & 0xFFFFFF) << 8 | p >> 24).to_bytes(4, "big") for p in pixels))
sys.exit(colours != ["0xfff4f6d2", "0xff5c631d"])
' > "$work/icon.rgba" 2> "$work/icon.log" || fail "the window does not carry the program's icon"
read -r icon_width icon_height _ < "$work/icon.log"
convert -size "${icon_width}x$icon_height" -depth 8 "rgba:$work/icon.rgba" -scale 400% "$icon"
echo "window icon: $(cat "$work/icon.log"), picture: $icon"
first=$pictures/wine-zip-first-frame.png
wait_until 300 drawn "$first" || fail "the first frame on an empty library was not drawn"
echo "picture: $first"
# The console's text as a user reads it: the cursor moves as spaces, other sequences dropped.
console_shows() {
  python3 - "$work/console.raw" > "$work/console.log" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
text = re.sub(r"\x1b\[(\d*)C", lambda m: " " * int(m.group(1) or 1), text)
print(re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\r", "", text))
PY
  grep -qE "$1" "$work/console.log"
}
wait_until 300 curl -s -o /dev/null --max-time 2 http://127.0.0.1:8080/ || fail "no page from /"
wait_until 100 console_shows 'GET +\[200\] +/$' || fail "no access line in the console that started it"
echo "console: $(grep -m 1 -E 'GET +\[200\] +/$' "$work/console.log")"
console_shows '^qt\.qpa\.windows: ' || fail "no message of Qt's in the console that started it"
/usr/lib/wine/wineserver -k
wait "$console_pid" 2>/dev/null || true
# The next start must not meet the server of this one on its way out.
/usr/lib/wine/wineserver -w

# Second start, from the program's folder, with one waveform in the library.
head -c 50000 /dev/urandom > "$library/a-first.bin"
(cd "$folder" && QSG_RHI_BACKEND=opengl exec /usr/lib/wine/wine64 ./vemradyne.exe) > "$work/program.log" 2>&1 &
pids+=($!)
window=$(program_window 300) ||
  fail "the program's window did not appear"
wait_until 300 curl -s -o /dev/null --max-time 2 http://127.0.0.1:8080/ || fail "no page from /"
curl -sS --max-time 10 http://127.0.0.1:8080/ > "$work/page.html" || fail "no page from /"
grep -qi "<html" "$work/page.html" || fail "the answer to / is no page"
echo "page from /: $(stat -c %s "$work/page.html") bytes"
# Its output handed over (here to a file, with Windows' line ends), the access lines go there.
wait_until 100 grep -qE 'GET +\[200\] +/[[:space:]]*$' "$work/program.log" ||
  fail "no access line in the output it was given"
# Qt's own messages go there too: under Wine, Qt always warns that it cannot set the DPI awareness.
grep -q '^qt\.qpa\.windows: ' "$work/program.log" || fail "no message of Qt's in the output it was given"
head -c 100000 /dev/urandom > "$work/uploaded.bin"
curl -sS --max-time 60 -F "file=@$work/uploaded.bin;filename=b-uploaded.bin" http://127.0.0.1:8080/upload > /dev/null ||
  fail "the upload was not answered"
cmp "$work/uploaded.bin" "$library/b-uploaded.bin" || fail "the upload is not in the Documents folder"
echo "upload stored in the Documents folder's library"
picture=$pictures/wine-zip-files.png
wait_until 300 drawn "$picture" || fail "the window shows no page"
echo "picture: $picture"

# A tap on the first card, which lies under the 64-pixel app bar, delivers its waveform.
mkdir -p "$work/received"
"$wine_run" "$WINEPREFIX" "$kit" "$generator" "$generator_host:$generator_port" \
  --into "$work/received" > "$work/generator.log" 2>&1 &
pids+=($!)
wait_until 300 grep -q '^listening on' "$work/generator.log" || fail "the stand-in generator did not start"
click_until_recorded "$work/generator.log" 150 150 1 ||
  fail "no waveform arrived after clicking the first card"
cmp "$work/received/0001.bin" "$library/a-first.bin" || fail "the generator did not receive a-first.bin"
echo "first card: the generator received a-first.bin ($(stat -c %s "$library/a-first.bin") bytes)"
