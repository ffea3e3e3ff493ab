#!/usr/bin/env bash
# The Windows program under Wine as a user meets it, in a private network namespace whose loopback
# carries the generator's fixed address, served by the stand-in generator: its window on Xvfb, a
# real click on the first card delivers that card's waveform byte for byte and shows the playing
# card and Stop; an upload from curl on the Linux side is stored in the Wine user's Documents
# folder; the polarity switch writes the preference file into the roaming application-data folder
# under the company and product names of the program's version information. Pictures of the Files
# and Settings pages land in PICTURE_FOLDER.
# Usage: program_under_wine.sh WINE_RUN KIT PROGRAM STAND_IN_GENERATOR PICTURE_FOLDER
set -euo pipefail
wine_run=$(realpath "$1")
kit=$2
program=$(realpath "$3")
generator=$(realpath "$4")
pictures=$(realpath -m "$5")
script=$(realpath "$0")

source "$(dirname "$script")/../lib/harness.sh"
read_generator_address "$(dirname "$script")/../.."
host=$generator_host port=$generator_port
# Wine's sockets are opened by its server: the server, too, starts inside the namespace, with a
# Wine prefix of the test's own.
enter_private_network "$script" "$host" "$@"
make_scratch
# A home of its own: with the machine's, two Wine programs started at once beside each other
# (this test and another) shared what Wine and its OpenGL keep there, and one failed to draw.
make_home
prefix=$work/prefix
stop_more() { WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; }

start_x_server

bash "$(dirname "$script")/fresh_wine_prefix.sh" make "$prefix" > "$work/wineboot.log" 2>&1 ||
  fail "Wine made no prefix"
user_folder=$prefix/drive_c/users/$(id -un)
library="$user_folder/Documents/.vemra.data"
mkdir -p "$library" "$work/received"
head -c 300000 /dev/urandom > "$library/a-first.bin"
head -c 200000 /dev/urandom > "$library/b-second.bin"
head -c 65536 /dev/zero > "$library/zero.bin"

"$wine_run" "$prefix" "$kit" "$generator" "$host:$port" --into "$work/received" > "$work/generator.log" 2>&1 &
pids+=($!)
wait_until 300 grep -q '^listening on' "$work/generator.log" || fail "the stand-in generator did not start"

VEMRADYNE_ALLOWED_HOSTS=gen.lab.test QSG_RHI_BACKEND=opengl "$wine_run" "$prefix" "$kit" "$program" \
  > "$work/program.log" 2>&1 &
pids+=($!)
window=$(program_window 300) ||
  fail "the program's window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")"  # WIDTH, HEIGHT
mkdir -p "$pictures"

# The upload server answers from the Linux side, and the file lands in the Documents folder.
wait_until 300 curl -s -o /dev/null --max-time 2 http://127.0.0.1:8080/ || fail "no page from /"
head -c 100000 /dev/urandom > "$work/uploaded.bin"
answer=$(curl -sS --max-time 60 -F "file=@$work/uploaded.bin;filename=c-uploaded.bin" http://127.0.0.1:8080/upload) ||
  fail "the upload was not answered"
echo "upload answered: $answer"
cmp "$work/uploaded.bin" "$library/c-uploaded.bin" || fail "the upload is not in the Documents folder"

# Who may write, as on the board: a page of another site and a name resolved to the program that
# is not its own are refused and change nothing; the machine's host name and a name added in
# VEMRADYNE_ALLOWED_HOSTS (handed to the program below) are taken.
upload_status() {  # Usage: upload_status NAME CURL_OPTIONS...
  local name=$1
  shift
  curl -sS --max-time 60 -o /dev/null -w '%{http_code}' "$@" \
    -F "file=@$work/other.bin;filename=$name" http://127.0.0.1:8080/upload
}
head -c 1000 /dev/urandom > "$work/other.bin"
for refused in "Origin: http://evil.example" "Sec-Fetch-Site: cross-site" "Host: evil.example:8080"; do
  [ "$(upload_status c-uploaded.bin -H "$refused")" = 403 ] || fail "not refused: $refused"
done
cmp "$work/uploaded.bin" "$library/c-uploaded.bin" || fail "a refused upload changed the library"
for name in "$(hostname)" gen.lab.test; do
  [ "$(upload_status "d-$name.bin" -H "Host: $name:8080" -H "Origin: http://$name:8080")" = 200 ] ||
    fail "not taken by the name $name"
  cmp "$work/other.bin" "$library/d-$name.bin" || fail "the upload by $name is not in the library"
done
echo "writes: refused from another site and by another name, taken by $(hostname) and gen.lab.test"

# The first card lies under the 64-pixel app bar, its thumbnail at its left.
click_until_recorded "$work/generator.log" 150 150 1 || fail "no waveform arrived after clicking the first card"
cmp "$work/received/0001.bin" "$library/a-first.bin" || fail "the generator did not receive a-first.bin"
echo "first card: the generator received a-first.bin ($(stat -c %s "$library/a-first.bin") bytes)"
sleep 1  # the playing card's badge and Stop are drawn
import -display "$DISPLAY" -window root "$pictures/wine-files-playing.png"

# The round Stop button: 56 pixels, 16 in from the right and from the 72-pixel navigation bar.
click_until_recorded "$work/generator.log" $((WIDTH - 16 - 28)) $((HEIGHT - 72 - 16 - 28)) 2 || fail "nothing arrived after clicking Stop"
cmp "$work/received/0002.bin" "$library/zero.bin" || fail "the generator did not receive zero.bin"
echo "Stop: the generator received zero.bin"

# The Settings page, the right half of the navigation bar; the polarity switch at the right of
# its first card is stored in the roaming folder named by the version information.
xdotool mousemove --window "$window" $((WIDTH * 3 / 4)) $((HEIGHT - 36)) click 1
sleep 1
preferences="$user_folder/AppData/Roaming/Vemra/Vemradyne/preferences.json"
for _ in $(seq 10); do
  [ -s "$preferences" ] && break
  xdotool mousemove --window "$window" $((WIDTH - 44)) 112 click 1
  wait_until 20 test -s "$preferences" && break
done
[ -s "$preferences" ] || fail "no preference file in $(dirname "$preferences")"
echo "preferences: $(cat "$preferences" | tr -d '\n ')"
sleep 1
import -display "$DISPLAY" -window root "$pictures/wine-settings.png"
! grep -q 'lost' "$work/generator.log" || fail "a stream was lost"
echo "pictures: $pictures/wine-files-playing.png $pictures/wine-settings.png"
