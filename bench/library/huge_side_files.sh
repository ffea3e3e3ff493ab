#!/usr/bin/env bash
# Start-up on a library that one careless upload made hostile: the built program (offscreen,
# software scene graph) started on a library of ordinary waveforms of which one has a description
# of 200 MB and another a PNG thumbnail whose pixels would take 2.7 GB (26000 x 26000), against
# the same library with an ordinary description and thumbnail in their place. The two are started
# in turn, in an order that turns each round. Each start is timed from the launch to its answer to
# GET /, to its first frame and to its last frame before it rests (the cards drawn, their
# thumbnails shown); its peak memory (VmHWM) is read once it rests. Prints the medians and the
# ratios to the ordinary library.
# Usage: bench/library/huge_side_files.sh BUILD_DIR (with vemradyne built).
# DESCRIPTION_BYTES sets the description's size (200000000); DESCRIPTION_SPARSE=1 makes it a few
# lines followed by a hole up to that size, quick to make at any size; ROUNDS the rounds (5).
set -euo pipefail
build=$(realpath "${1:?build directory}")
script=$(realpath "$0")
here=$(dirname "$script")
source_dir=$(realpath "$here/../..")
rounds=${ROUNDS:-5}
description_bytes=${DESCRIPTION_BYTES:-200000000}
rest_seconds=1.5  # no frame for this long: the start has ended
give_up_seconds=120

source "$source_dir/tests/lib/harness.sh"
enter_private_network "$script" "" "$build"
make_scratch "$build"

# Two homes whose libraries differ only in the side files of a-bomb.bin and a-long.bin.
make_library() {
  local library=$1/Documents/.vemra.data
  mkdir -p "$library" "$1/run"
  chmod 700 "$1/run"
  for i in $(seq -w 1 30); do
    head -c 4096 /dev/urandom > "$library/wave-$i.bin"
    printf 'Wave %s\nAn ordinary description.\nOf two lines.\n' "$i" > "$library/wave-$i.txt"
    if [ $((10#$i % 2)) -eq 0 ]; then cp "$source_dir/assets/vemra.png" "$library/wave-$i.png"; fi
  done
  head -c 4096 /dev/urandom > "$library/a-bomb.bin"
  head -c 4096 /dev/urandom > "$library/a-long.bin"
  head -c 65536 /dev/zero > "$library/zero.bin"
}
make_library "$work/ordinary"
cp "$source_dir/assets/vemra.png" "$work/ordinary/Documents/.vemra.data/a-bomb.png"
printf 'Long\nA description of two lines.\nThe second.\n' > "$work/ordinary/Documents/.vemra.data/a-long.txt"

make_library "$work/hostile"
python3 "$here/pixel_bomb.py" "$work/hostile/Documents/.vemra.data/a-bomb.png" 26000 26000
long="$work/hostile/Documents/.vemra.data/a-long.txt"
if [ "${DESCRIPTION_SPARSE:-0}" = 1 ]; then
  printf 'Long\nA description cut short by a hole.\n' > "$long"
  truncate -s "$description_bytes" "$long"
else
  head -c "$description_bytes" > "$long" \
    < <(echo Long; yes 'A line of a description that goes on and on, as an upload left it.')
fi
cat "$long" > /dev/null  # in the page cache for every round alike
echo "description: $(stat -c %s "$long") bytes ($(du -k "$long" | cut -f1) KiB on the disk)," \
  "thumbnail: $(stat -c %s "$work/hostile/Documents/.vemra.data/a-bomb.png") bytes"

now() { echo "$EPOCHREALTIME"; }
# Milliseconds from $1 to $2, both seconds since the epoch.
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) * 1000 }'; }
# The frames the render loop told of, each as seconds since the epoch.
frames() {
  sed -n 's/^\([0-9T:.-]*\) qt.scenegraph.time.renderloop Frame rendered.*/\1Z/p' "$1" |
    while read -r stamp; do date -d "$stamp" +%s.%N; done
}

# A start's figures go to a file: its failure is told on standard error.
give_up() { fail "$@" >&2; }

# One start: prints "<library> <GET / ms> <first frame ms> <last frame ms> <peak KiB>".
start_once() {
  local name=$1 home=$work/$1 log=$work/$1.log
  local launched answered pid
  launched=$(now)
  env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 TZ=UTC XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
    QT_LOGGING_RULES='qt.scenegraph.time.renderloop=true' \
    QT_MESSAGE_PATTERN='%{time yyyy-MM-ddTHH:mm:ss.zzz} %{category} %{message}' \
    "$build/app/vemradyne" > "$log" 2>&1 &
  pid=$!
  pids+=("$pid")
  local deadline=$((SECONDS + give_up_seconds))
  until curl -s -o /dev/null --max-time "$give_up_seconds" http://127.0.0.1:8080/; do
    [ "$SECONDS" -lt "$deadline" ] || give_up "$name: GET / was never answered"
    kill -0 "$pid" 2>/dev/null || give_up "$name: the program ended before it answered GET /"
    sleep 0.005
  done
  answered=$(now)
  # Rests once no frame has come for rest_seconds and GET / is answered at once: a loop held up
  # by work draws no frame either.
  local count=-1 still=0 seen asked
  while :; do
    [ "$SECONDS" -lt "$deadline" ] || give_up "$name: the screen never came to rest"
    kill -0 "$pid" 2>/dev/null || give_up "$name: the program ended before it came to rest"
    sleep 0.1
    seen=$(grep -c 'Frame rendered' "$log" || true)
    if [ "$seen" != "$count" ] || [ "$seen" = 0 ]; then
      count=$seen still=0
      continue
    fi
    still=$(awk -v s="$still" 'BEGIN { print s + 0.1 }')
    [ "$(awk -v s="$still" -v r="$rest_seconds" 'BEGIN { print (s >= r) }')" = 1 ] || continue
    asked=$(now)
    curl -s -o /dev/null --max-time "$give_up_seconds" http://127.0.0.1:8080/ || true
    [ "$(awk -v a="$asked" -v b="$(now)" 'BEGIN { print (b - a < 0.2) }')" = 1 ] && break
    still=0
  done
  local peak
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  local stamps
  mapfile -t stamps < <(frames "$log")
  echo "$name $(ms "$launched" "$answered") $(ms "$launched" "${stamps[0]}")" \
    "$(ms "$launched" "${stamps[-1]}") $peak"
}

echo "huge side files: $rounds rounds, load average $(cut -d' ' -f1-3 /proc/loadavg)"
start_once ordinary > /dev/null  # the program's own files into the page cache
order=(ordinary hostile)
for round in $(seq "$rounds"); do
  for i in 0 1; do start_once "${order[(i + round) % 2]}"; done
done > "$work/starts"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

column() { awk -v who="$1" -v field="$2" '$1 == who { print $field }' "$work/starts"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
report() {
  local what=$1 field=$2 ordinary hostile
  ordinary=$(column ordinary "$field" | median)
  hostile=$(column hostile "$field" | median)
  awk -v what="$what" -v o="$ordinary" -v h="$hostile" -v runs="$(column hostile "$field" | tr '\n' ' ')" \
    -v refs="$(column ordinary "$field" | tr '\n' ' ')" 'BEGIN {
      printf "%s (median of the rounds): %.1f ms against %.1f ms with the ordinary library: %.2fx, %+.1f ms  runs: %s/ reference: %s\n", what, h, o, h / o, h - o, runs, refs
    }'
}
report "launch to the answer to GET /" 2
report "launch to the first frame" 3
report "launch to the last frame before rest" 4
ordinary=$(column ordinary 5 | median)
hostile=$(column hostile 5 | median)
awk -v o="$ordinary" -v h="$hostile" -v runs="$(column hostile 5 | tr '\n' ' ')" -v refs="$(column ordinary 5 | tr '\n' ' ')" 'BEGIN {
  printf "peak memory (VmHWM, median): %.1f MiB against %.1f MiB with the ordinary library: %+.1f MiB (target: within 64 MiB)  runs KiB: %s/ reference: %s\n", h / 1024, o / 1024, (h - o) / 1024, runs, refs
}'
