#!/usr/bin/env bash
# The preferences window in the real cantelior under Xvfb (no window manager, the window sized to
# 1280 × 800 at the screen's corner): the gear opens it, the "Display & Board" tab shows the board
# switches, "Bottom Bar" off takes the bottom bar away at once and writes show_bottom_bar false
# into the user-state file; Escape closes the window. Click points come from prefs_layout.
# Usage: prefs.sh CANTELIOR PREFS_LAYOUT (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"
source "$(dirname "$0")/../harness/xvfb.sh"
STATE="$XDG_CONFIG_HOME/zorvyvemu/history.json"

"$LAYOUT" "$T/score.pdf" 1280 800 > "$T/layout" || fail "prefs_layout failed"
get() { awk -v k="$1" '$1 == k { print $2, $3; exit }' "$T/layout"; }
read -r GX GY < <(get gear); [ -n "${GX:-}" ] || fail "no gear in the layout"
read -r TX TY < <(get tab); [ -n "${TX:-}" ] || fail "no Display & Board tab in the layout"
read -r BX BY < <(get switch); [ -n "${BX:-}" ] || fail "no Bottom Bar switch in the layout"
read -r BH _ < <(get bottom_bar_height); [ "${BH:-0}" -gt 10 ] || fail "no bottom bar in the layout"

"$APP" "$T/score.pdf" >"$T/out" 2>"$T/err" &
PID=$!
WIN="$(timeout "$WAIT" xdotool search --sync --name '^Cantelior$' | head -n1)" || fail "no window titled Cantelior"
[ -n "$WIN" ] || fail "no window titled Cantelior"
xdotool windowsize --sync "$WIN" 1280 800 2>/dev/null || xdotool windowsize "$WIN" 1280 800
xdotool windowfocus --sync "$WIN" 2>/dev/null || true

# The bottom bar's fill #1E1A16 and the preferences window's brass tab border.
bar() { count "$1" "$2" "$3" "$4" 'abs(r*255-30) < 1.5 && abs(g*255-26) < 1.5 && abs(b*255-22) < 1.5'; }

STRIP_Y=$(( 800 - BH + 3 ))
until_n bar 0 "$STRIP_Y" 1280 $(( BH - 6 )) -ge 20000 || fail "no bottom bar at the window's foot: $N pixels"
white() { count "$1" "$2" "$3" "$4" 'r > 0.98 && g > 0.98 && b > 0.98'; }
until_n white 500 440 200 40 -ge 7000 || fail "no page shown: $N white pixels"

click "$GX" "$GY"
click "$TX" "$TY"
click "$BX" "$BY"
until_n bar 0 "$STRIP_Y" 1280 $(( BH - 6 )) -le 200 || fail "the bottom bar is still there: $N pixels"
cp "$T/shot.png" "${PREFS_SHOT:-/dev/null}" 2>/dev/null || true
until_file_has '"show_bottom_bar": *false' "$STATE"
grep -q '"show_bottom_bar": *false' "$STATE" || fail "show_bottom_bar is not false in the user state: $(grep show_bottom_bar "$STATE" 2>/dev/null)"

xdotool key Escape
xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
wait "$PID"; RC=$?; PID=""
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS preferences"
