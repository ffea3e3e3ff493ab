#!/usr/bin/env bash
# Draws the program's own pictures with ImageMagick: the default card thumbnail (a sine wave on a
# panel), the playing badge (a heart that beats) and the program's icon (the thumbnail's wave). Run it again after changing a picture and
# commit what it writes into assets/.
set -euo pipefail
out="$(cd "$(dirname "$0")/../assets" && pwd)"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

# Default thumbnail: 480 x 320, a panel in the scheme's light lime with a dark olive wave.
wave=$(python3 - <<'PY'
import math
pts = []
for i in range(0, 401, 4):
    x = 40 + i
    y = 160 - 90 * math.sin(i / 400 * 4 * math.pi) * math.exp(-i / 700)
    pts.append(f"{x:.1f},{y:.1f}")
# Short segments: ImageMagick closes a long open path with a stray stroke.
print(" ".join(f"line {a} {b}" for a, b in zip(pts, pts[1:])))
PY
)
convert -size 480x320 xc:'#F4F6D2' \
  -stroke '#C5CD7A' -strokewidth 2 -draw "line 40,160 440,160" \
  -draw "fill none stroke #5C631D stroke-width 10 stroke-linecap round $wave" \
  -strip "$out/vemra.png"

# Playing badge: 12 frames of a heart that swells and settles, on a light disc.
heart() {  # scale in percent -> MVG path of a heart centred at 64,68
  python3 - "$1" <<'PY'
import sys
s = float(sys.argv[1]) / 100
def p(x, y): return f"{64 + (x - 64) * s:.1f},{68 + (y - 68) * s:.1f}"
print(f"path 'M {p(64,100)} C {p(20,72)} {p(24,30)} {p(46,30)} C {p(56,30)} {p(62,38)} {p(64,44)} "
      f"C {p(66,38)} {p(72,30)} {p(82,30)} C {p(104,30)} {p(108,72)} {p(64,100)} Z'")
PY
}
frames=()
for scale in 80 88 98 104 100 94 90 88 86 84 82 80; do
  f="$work/frame-$scale-${#frames[@]}.png"
  convert -size 128x128 xc:'#FFF8E1' -fill '#D32F2F' -stroke '#8E1B1B' -strokewidth 2 \
    -draw "$(heart $scale)" "$f"
  frames+=("$f")
done
convert -delay 8 -loop 0 "${frames[@]}" -layers Optimize "$out/heart.gif"

# The program's icon, for the Windows executable: the thumbnail's wave on a rounded tile in its
# colours, drawn anew at each size Windows asks for, with a stroke that stays legible at 16 px.
icons=()
for size in 16 24 32 48 64 128 256; do
  read -r corner stroke border wave < <(python3 - "$size" <<'PY'
import math, sys
s = int(sys.argv[1])
m = s / 8  # margin
w = s - 2 * m
pts = []
for i in range(0, 401, 4):
    x = m + w * i / 400
    y = s / 2 - w * 0.34 * math.sin(i / 400 * 4 * math.pi) * math.exp(-i / 700)
    pts.append(f"{x:.2f},{y:.2f}")
print(round(s / 6, 2), round(max(1.6, s / 11), 2), round(max(1, s / 64), 2),
      " ".join(f"line {a} {b}" for a, b in zip(pts, pts[1:])))
PY
)
  f="$work/icon-$size.png"
  convert -size "${size}x$size" xc:none \
    -fill '#F4F6D2' -stroke '#C5CD7A' -strokewidth "$border" \
    -draw "roundrectangle 0.5,0.5 $((size - 1)).5,$((size - 1)).5 $corner,$corner" \
    -draw "fill none stroke #5C631D stroke-width $stroke stroke-linecap round $wave" \
    -strip "png32:$f"
  icons+=("$f")
done
convert "${icons[@]}" "$out/vemradyne.ico"
