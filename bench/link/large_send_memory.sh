#!/usr/bin/env bash
# The program's memory while it sends a waveform far larger than what it may hold: 3 GiB, as a
# sparse file (no disk taken, read as zeros), sent as a user sends it. The built program runs on
# an X server of its own in a private network namespace whose loopback carries the generator's
# fixed address, where a plain receiver counts the bytes; each round a real click on the card
# (xdotool) sends the waveform, and a click on Stop sends the stop file. During each send the
# program's resident memory is sampled every 20 ms; its peak is the higher of those samples and
# VmHWM (restarted before the click) once the receiver has the whole stream. The reference is
# what the program holds idle just before the click; the bound is that + 64 MiB. With a Windows
# build, the same for the Windows program under Wine, in a Wine prefix of its own under that
# build: there the process measured is the one Wine runs the program in.
# Usage: bench/link/large_send_memory.sh BUILD [WINDOWS_BUILD KIT]
#   BUILD: this machine's build, with vemradyne and bench_link_plain_receiver (the receiver serves
#   both programs); WINDOWS_BUILD: a windows-mingw build with vemradyne.exe; KIT: the Qt MinGW kit
#   it was built with. VEM_BENCH_DISPLAY=N puts the X server on display :N instead of a free one;
#   LARGE_SEND_ROUNDS (default 2) rounds follow one unmeasured warm-up.
set -euo pipefail
build=$(realpath "${1:?build directory}")
windows_build=${2:+$(realpath "$2")}
kit=${3:-}
script=$(realpath "$0")
source_dir=$(realpath "$(dirname "$script")/../..")
rounds=${LARGE_SEND_ROUNDS:-2}
size=$((3 * 1024 * 1024 * 1024))
bound_kib=$((64 * 1024))

source "$source_dir/tests/lib/harness.sh"
read_generator_address "$source_dir"
host=$generator_host port=$generator_port
enter_private_network "$script" "$host" "$@"
# The scratch folder, and a Wine prefix in it, lie under the build measured.
make_scratch "${windows_build:-$build}"
prefix=$work/prefix
stop_more() {
  [ -z "$windows_build" ] || WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
}
streams() { grep -c '^stream' "$work/receiver.log" || true; }
has_streams() { [ "$(streams)" -ge "$1" ]; }
kib() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"; }

if [ -n "${VEM_BENCH_DISPLAY:-}" ]; then
  export DISPLAY=":$VEM_BENCH_DISPLAY"
  Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp 2> "$work/xvfb.log" &
  pids+=($!)
  wait_until 100 xdotool getdisplaygeometry > /dev/null 2>&1 || fail "Xvfb did not start on $DISPLAY"
else
  start_x_server
fi

# measure NAME LIBRARY COMMAND...: starts the program with COMMAND, its library folder LIBRARY
# holding the 3 GiB waveform and the stop file, and prints one line per measured round.
measure() {
  local name=$1 library=$2
  shift 2
  mkdir -p "$library"
  truncate -s "$size" "$library/a-large.bin"
  head -c 65536 /dev/zero > "$library/zero.bin"
  : > "$work/receiver.log"
  # The warm-up's tap and stop, then a tap and a stop each round.
  "$build/bench/link/bench_link_plain_receiver" "$host" "$port" $((2 + 2 * rounds)) \
    > "$work/receiver.log" &
  local receiver=$!
  pids+=("$receiver")
  wait_until 100 grep -q '^listening' "$work/receiver.log" || fail "the receiver did not start"

  "$@" > "$work/$name.log" 2>&1 &
  local program=$!
  pids+=("$program")
  local window
  window=$(program_window 300) || fail "$name: the program's window did not appear"
  eval "$(xdotool getwindowgeometry --shell "$window")"  # WIDTH, HEIGHT
  wait_until 300 curl -s -o /dev/null --max-time 2 http://127.0.0.1:8080/ ||
    fail "$name: the program's server did not answer"
  local card=(150 150)                                          # the first card
  local stop=($((WIDTH - 16 - 28)) $((HEIGHT - 72 - 16 - 28)))  # the round Stop button
  click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
  # click_until STREAMS X Y: clicks every 2 s until the receiver has STREAMS whole streams, for at
  # most 3 minutes. The first clicks may land before the scan has listed the card; those during a
  # send, or on the card already playing, are dropped by the program.
  click_until() {
    local expected=$1 deadline=$((SECONDS + 180))
    shift
    while [ $SECONDS -lt $deadline ]; do
      click "$@"
      wait_until 20 has_streams "$expected" && return 0
    done
    return 1
  }

  click_until 1 "${card[@]}" || fail "$name: no stream arrived after clicking the card"
  click_until 2 "${stop[@]}" || fail "$name: no stream arrived after clicking Stop"
  local round idle peak sampled
  for round in $(seq "$rounds"); do
    sleep 1
    idle=$(kib "$program" VmRSS)
    echo 5 > "/proc/$program/clear_refs"  # the peak restarts from the current size
    rm -f "$work/sampling.stop"
    (
      top=0
      while [ ! -e "$work/sampling.stop" ]; do
        now=$(kib "$program" VmRSS)
        [ "${now:-0}" -le "$top" ] || top=$now
        sleep 0.02
      done
      echo "$top" > "$work/sampled"
    ) &
    local sampler=$!
    click_until $((2 * round + 1)) "${card[@]}" || fail "$name: the large waveform did not arrive"
    touch "$work/sampling.stop"
    wait "$sampler"
    sampled=$(cat "$work/sampled")
    peak=$(kib "$program" VmHWM)
    [ "$sampled" -le "$peak" ] || peak=$sampled
    click_until $((2 * round + 2)) "${stop[@]}" || fail "$name: no stream arrived after clicking Stop"
    awk -v name="$name" -v round="$round" -v idle="$idle" -v peak="$peak" -v sampled="$sampled" \
      -v bound="$bound_kib" 'BEGIN {
        printf "%s round %d: idle %.1f MiB, peak during the send %.1f MiB (sampled %.1f MiB): +%.1f MiB (bound +%.0f MiB: %s)\n",
          name, round, idle / 1024, peak / 1024, sampled / 1024, (peak - idle) / 1024, bound / 1024,
          peak - idle <= bound ? "within" : "over"
      }'
  done
  # Every stream whole: the warm-up's and each round's waveform, and the stop files.
  awk -v size="$size" -v name="$name" 'NR % 2 == 1 && $3 != size {
      print name ": stream " $2 " has " $3 " bytes, not " size; bad = 1 }
    NR % 2 == 1 { rates = rates sprintf(" %.0f", $3 / ($8 - $6) / 1e6) }
    END { if (!bad) printf "%s: every waveform stream whole; MB/s from accept to last byte, warm-up first:%s\n", name, rates; exit bad }' \
    <(grep '^stream' "$work/receiver.log") || fail "$name: a stream was incomplete"
  grep -q 'not delivered' "$work/$name.log" && fail "$name: a send failed"
  kill "$program" 2> /dev/null || true
  wait "$program" 2> /dev/null || true
  wait "$receiver" 2> /dev/null || true
}

make_home
measure linux "$HOME/Documents/.vemra.data" env QT_QPA_PLATFORM=xcb "$build/app/vemradyne"

if [ -n "$windows_build" ]; then
  bash "$source_dir/tests/windows/fresh_wine_prefix.sh" make "$prefix" > "$work/wineboot.log" 2>&1 ||
    fail "Wine made no prefix"
  measure wine "$prefix/drive_c/users/$(id -un)/Documents/.vemra.data" \
    env QSG_RHI_BACKEND=opengl bash "$source_dir/platform/windows/wine_run.sh" "$prefix" "$kit" \
    "$windows_build/vemradyne.exe"
fi
