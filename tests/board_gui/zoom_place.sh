#!/usr/bin/env bash
# The desktop's ways to zoom (keys, typing, the wheel), in and out, in the real cantelior under Xvfb on a 1,000-page engraved score at
# page 900: the page point at the centre of the board's view stays there (read from page 900's
# corner square and its width on the screenshot, once the pages are rendered again at the new
# zoom), and the page field goes on showing the same number. Click points come from bar_layout.
# Usage: zoom_place.sh CANTELIOR PROBE BAR_LAYOUT BIG_SCORE_FIXTURE WxH [SHOTS_DIR]
# (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; PROBE="$2"; LAYOUT="$3"; BIG="$4"; SIZE="$5"; SHOTS="${6:-}"
source "$(dirname "$0")/../harness/xvfb.sh"
WAIT=120
keep() { [ -n "$SHOTS" ] && cp "$T/shot.png" "$SHOTS/$SIZE-$1.png"; return 0; }

# The fixture and the layout side by side.
"$BIG" "$T/score.pdf" 1000 & F=$!
"$LAYOUT" "$T/bars.pdf" 0 - "$SIZE" > "$T/layout" || fail "bar_layout failed"
wait "$F" || fail "fixture"
at() { awk -v l="$1" '$1 == "item" { n = $2 " " $3; $1 = $2 = $3 = ""; sub(/^ +/, ""); if ($0 == l) { print n; exit } }' "$T/layout"; }
read -r _ VX0 VT VX1 VB < <(grep '^board_view ' "$T/layout"); [ -n "${VB:-}" ] || fail "no board in the layout"
CX=$(( (VX0 + VX1) / 2 )); CY=$(( (VT + VB) / 2 ))
read -r PX PY < <(at "page number"); read -r ZX ZY < <(at "zoom percent")
[ -n "${PY:-}" ] && [ -n "${ZY:-}" ] || fail "no page or zoom field in the layout"

start "$T/score.pdf"
W="${SIZE%x*}"; H="${SIZE#*x}"
# The first page shown before the window takes its size (a score's first zoom follows the width).
white_at() { [ "$(pixel "$1" "$2")" = "255 255 255" ]; }
until_shot white_at 400 300 || fail "no white page at (400, 300)"
if [ "$W" != 800 ] || [ "$H" != 600 ]; then
  xdotool windowsize --sync "$WIN" "$W" "$H" 2>/dev/null || xdotool windowsize "$WIN" "$W" "$H"
fi
move "$CX" "$CY"; move $((CX + 1)) "$CY"
probe() { "$PROBE" "$T/shot.png" "$@"; }
first() { probe corner 0 > /dev/null; }
until_shot first || fail "no first page on screen"

type_into() { click "$1" "$2"; xdotool type --delay 150 "$3"; xdotool key Return; settle; }
xdotool key --window "$WIN" ctrl+0; settle
type_into "$PX" "$PY" 900
# Page 900's corner square: X Y (its top-left corner) and the page's width in pixels.
corner() { read -r X Y PW < <(probe corner 899) && [ "${PW:-0}" -gt 300 ]; }
until_shot corner || fail "page 900 is not on screen"
# A notch or two up: page 900's top in the upper part of the view, so that it stays on screen when
# zoomed in about the centre.
move "$CX" "$CY"
for _ in 1 2 3 4; do
  [ $((Y - VT)) -ge $(( (CY - VT) * 3 / 10 )) ] && break
  xdotool click 4; settle; until_shot corner || fail "page 900 went off the screen"
done
[ $((Y - VT)) -ge $(( (CY - VT) * 3 / 10 )) ] || fail "page 900's top stays at $Y"
# The page point at the centre, in points from page 900's top-left corner.
point() { awk -v c="$1" -v p="$2" -v w="$PW" 'BEGIN { printf "%.1f", (c - p) * 612 / w }'; }
PTX="$(point "$CX" "$X")"; PTY="$(point "$CY" "$Y")"
# The page field's pixels, as a hash.
field() { probe region "$((PX - 30))" "$((PY - 10))" 60 20; }
FIELD="$(field)"; [ -n "$FIELD" ] || fail "no page field on the screenshot"; keep start
echo "page 900 at the centre: ($PTX, $PTY) pt, page ${PW} px wide"

# zoomed IN|OUT WHAT: after a way to zoom, once page 900's width has changed and the screenshots
# hold still (the pages rendered at the new zoom), the page is wider or narrower, its point at the
# centre is the same within 2 pt and the page field unchanged.
held() { corner && [ "$PW" = "${LAST:-}" ] && [ "$Y" = "${LASTY:-}" ]; }
zoomed() {
  local dir="$1" what="$2" before="$PW" x y
  # The zoom taken (page 900 of another width), then held still.
  resized() { corner && [ "$PW" != "$before" ]; }
  until_shot resized || fail "$what: page 900 stays ${before} px wide"
  LAST=""; LASTY=""
  local end=$((SECONDS + WAIT))
  while :; do
    shot; held && break
    corner && { LAST="$PW"; LASTY="$Y"; }
    [ "$SECONDS" -ge "$end" ] && fail "$what: the page does not hold still (page 900 ${X:-?} ${Y:-?} ${PW:-?})"
    sleep 0.2
  done
  keep "$(tr ' +/' '___' <<<"$what")"
  if [ "$dir" = in ]; then [ "$PW" -gt "$before" ] || fail "$what did not zoom in: $before -> $PW px"
  else [ "$PW" -lt "$before" ] || fail "$what did not zoom out: $before -> $PW px"; fi
  x="$(point "$CX" "$X")"; y="$(point "$CY" "$Y")"
  awk -v a="$x" -v b="$PTX" -v c="$y" -v d="$PTY" 'BEGIN { exit !((a - b) ^ 2 <= 4 && (c - d) ^ 2 <= 4) }' ||
    fail "$what: the centre moved from ($PTX, $PTY) to ($x, $y) pt on page 900 (page $PW px wide)"
  [ "$(field)" = "$FIELD" ] || fail "$what: the page field changed"
  echo "ok $what: $before -> $PW px, centre ($x, $y) pt"
}
key() { xdotool key --window "$WIN" "$1"; zoomed "$2" "$1"; }
typed() { type_into "$ZX" "$ZY" "$1"; zoomed "$2" "$1 typed in the zoom field"; }
wheel() { move "$CX" "$CY"; xdotool keydown ctrl click "$1" keyup ctrl; zoomed "$2" "Ctrl+wheel button $1"; }

# The ways, a row each: the function, its argument and the way the zoom goes. The bar's buttons,
# the View menu's entries, the zoom field's drag and a value typed lower are ImGui's own clicks,
# drags and text, checked at both window sizes frame by frame in
# ZoomPlace.EveryWayToZoomKeepsThePagePointAtTheCentre (tests/board); here are the ways that come
# through the desktop's own keys, typing (once) and wheel (both directions).
ROWS=(
  "key ctrl+equal in"
  "key ctrl+minus out"
  "key ctrl+0 in"
  "key ctrl+KP_Add in"
  "key ctrl+KP_Subtract out"
  "typed 115 in"
  "wheel 4 in"
  "wheel 5 out"
)
for row in "${ROWS[@]}"; do
  read -r fn arg dir <<< "$row"
  "$fn" "$arg" "$dir"
done
quit; [ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS zoom-place $SIZE"
