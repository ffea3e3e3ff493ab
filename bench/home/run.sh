#!/usr/bin/env bash
# The Files page benchmarks, each program run as a whole in the script's private network namespace
# (its upload server's port 8080 meets nothing of this machine's), offscreen with the software scene
# graph. Scrolling 60 cards whose thumbnails are 4000 × 3000 PNG pictures against the same 60
# cards with default pictures: peak resident memory, the longest stall of a 1 ms timer and the
# longest turn. Then the page at rest with those 60 cards against a minimal Qt Quick window:
# processor time and frames drawn over 10 s. Rounds alternate; every run stops by itself.
# Usage: bench/home/run.sh BUILD_DIR (with the target bench_files_page built).
set -euo pipefail
build=$(realpath "${1:?build directory}")
script=$(realpath "$0")
bench="$build/bench/home/bench_files_page"
rounds=2
source "$(dirname "$script")/../../tests/lib/harness.sh"
enter_private_network "$script" "" "$build"
make_scratch
for kind in big default; do
  mkdir -p "$work/$kind/Documents"
  mkdir -m 700 "$work/$kind/run"
  "$bench" write "$work/$kind/Documents" "$kind"
done

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
launch() {
  local home="$work/$1"; shift
  env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software "$bench" "$@"
}

for _ in $(seq "$rounds"); do
  launch big scroll | sed 's/^/big /'
  launch default scroll | sed 's/^/default /'
  launch big idle | sed 's/^/big /'
  launch default idle-minimal | sed 's/^/minimal /'
done > "$work/figures"

runs() { awk -v who="$1" -v what="$2" '$1 == who && $2 == what { print $3 }' "$work/figures" | tr '\n' ' '; }
worst() { awk -v who="$1" -v what="$2" '$1 == who && $2 == what && (n++ == 0 || $3 > m) { m = $3 } END { print m }' "$work/figures"; }
echo "scrolling 60 cards, 4000x3000 PNG thumbnails: peak resident MiB $(runs big scroll-peak-rss-mib)," \
  "longest stall ms $(runs big scroll-stall-ms), longest turn ms $(runs big scroll-longest-turn-ms)," \
  "thumbnails decoded $(runs big scroll-own-pictures-decoded)"
echo "scrolling 60 cards, default pictures (reference): peak resident MiB $(runs default scroll-peak-rss-mib)," \
  "longest stall ms $(runs default scroll-stall-ms), longest turn ms $(runs default scroll-longest-turn-ms)"
awk -v big="$(worst big scroll-peak-rss-mib)" -v ref="$(worst default scroll-peak-rss-mib)" \
  -v bs="$(worst big scroll-stall-ms)" -v rs="$(worst default scroll-stall-ms)" 'BEGIN {
    printf "memory over the default pictures (worst runs): %+.1f MiB (target <= 50)\n", big - ref
    printf "stall over the default pictures (worst runs): %+.1f ms (target <= 30)\n", bs - rs
  }'
echo "Files page at rest, 60 cards: processor % of a core $(runs big idle-cpu-percent), frames drawn $(runs big idle-frames) (target <= 1 %)"
echo "minimal Qt Quick window at rest (reference): processor % of a core $(runs minimal idle-cpu-percent), frames drawn $(runs minimal idle-frames)"
