#!/usr/bin/env bash
# The options bar in the real cantelior under Xvfb (the 800 × 600 window at the screen's corner, no
# window manager): a score with one red stroke beside it; the Mover selects the stroke, the bar
# shows the active badge (#2A231A) and its "Thickness" slider dragged to the right widens the ink;
# the pen keys of the user state stay; Ctrl+S and a reopen keep the new width.
# Usage: stroke.sh CANTELIOR OPTIONS_LAYOUT (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"
source "$(dirname "$0")/../harness/xvfb.sh"
STATE="$XDG_CONFIG_HOME/zorvyvemu/history.json"

"$LAYOUT" setup "$T/score.pdf" "$T/score.vemu" > "$T/layout" || fail "options_layout failed"
get() { awk -v k="$1" '$1 == k { print $2, $3; exit }' "$T/layout"; }
read -r SX SY < <(get stroke); [ -n "${SX:-}" ] || fail "no stroke in the layout"
read -r RX RY < <(get rail); [ -n "${RX:-}" ] || fail "no Thickness rail in the layout"
read -r BX BY < <(get badge); [ -n "${BX:-}" ] || fail "no active badge in the layout"
read -r PEN _ < <(get pen_thickness)

start() {
  "$APP" "$T/score.pdf" >"$T/out" 2>>"$T/err" &
  PID=$!
  WIN="$(timeout "$WAIT" xdotool search --sync --name '^Cantelior$' | head -n1)" || fail "no window titled Cantelior"
  [ -n "$WIN" ] || fail "no window titled Cantelior"
  xdotool windowfocus --sync "$WIN" 2>/dev/null || true
}
quit() {
  xdotool key --window "$WIN" ctrl+q
  for _ in $(seq 50); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
  wait "$PID"; RC=$?; PID=""
  [ "$RC" = 0 ] || fail "exit code $RC"
}
red() { count "$1" "$2" "$3" "$4" 'r > 0.7 && g < 0.4 && b < 0.4'; }
badge() { count "$1" "$2" "$3" "$4" 'abs(r*255-42) < 1.5 && abs(g*255-35) < 1.5 && abs(b*255-26) < 1.5'; }

BAND_X=$(( SX - 60 )); BAND_Y=$(( SY - 30 ))
start
until_n red "$BAND_X" "$BAND_Y" 120 60 -ge 100 || fail "no red stroke at ($SX, $SY): $N red pixels"
THIN="$N"
xdotool key --window "$WIN" v  # the Mover (its toolbox button lies past the 800-point window)
sleep 0.3
click "$SX" "$SY"
until_n badge "$BX" $(( BY - 3 )) 6 6 -ge 20 || fail "no active badge fill #2A231A at ($BX, $BY): $N pixels"

# Press at the rail's left end, move right in steps, release.
move "$RX" "$RY"; xdotool mousedown 1; sleep 0.1
for k in $(seq 4 4 48); do move $(( RX + k )) "$RY"; done
sleep 0.1; xdotool mouseup 1
until_n red "$BAND_X" "$BAND_Y" 120 60 -ge $(( THIN * 4 )) || fail "the ink did not widen: $N red pixels (was $THIN)"
cp "$T/shot.png" "${OPTIONS_SHOT:-/dev/null}" 2>/dev/null || true
if [ -f "$STATE" ]; then
  grep -q "\"last_pen_thickness\": *$PEN\b" "$STATE" || fail "the pen keys changed: $(grep last_pen "$STATE")"
fi

xdotool key --window "$WIN" ctrl+s
until_file_has '^Successfully saved annotations to' "$T/out" || fail "Ctrl+S saved nothing"
quit
W="$("$LAYOUT" thickness "$T/score.vemu")" || fail "the saved file does not read"
[ "${W%.*}" -ge 20 ] || fail "the saved stroke is $W wide"
start
until_n red "$BAND_X" "$BAND_Y" 120 60 -ge $(( THIN * 4 )) || fail "the reopened stroke is thin: $N red pixels"
quit
echo "PASS options stroke"
