#!/usr/bin/env bash
# The preferences window in the real cantelior under Xvfb (no window manager, the window sized to
# 1280 × 800 at the screen's corner): the gear opens it, the "Display & Board" tab shows the board
# switches, "Bottom Bar" off takes the bottom bar away at once and writes show_bottom_bar false
# into the user-state file; Escape closes the window. Click points come from prefs_layout.
# Usage: prefs.sh CANTELIOR PREFS_LAYOUT (inside xvfb-run -a -s "-screen 0 1280x800x24").
set -uo pipefail
APP="$1"; LAYOUT="$2"
export LIBGL_ALWAYS_SOFTWARE=1
T="$(mktemp -d)"; PID=""; trap 'kill "$PID" 2>/dev/null; rm -rf "$T"' EXIT
export HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config"; mkdir -p "$HOME"
unset VEMU_HISTORY_DIR VEMU_TEST_DRIVER VEMU_TEST_HEADLESS VEMU_PROFILE
STATE="$XDG_CONFIG_HOME/zorvyvemu/history.json"
fail() { echo "FAIL: $*"; [ -f "$T/out" ] && sed 's/^/  stdout: /' "$T/out"; [ -f "$T/err" ] && sed 's/^/  stderr: /' "$T/err"; exit 1; }

"$LAYOUT" "$T/score.pdf" 1280 800 > "$T/layout" || fail "prefs_layout failed"
get() { awk -v k="$1" '$1 == k { print $2, $3; exit }' "$T/layout"; }
read -r GX GY < <(get gear); [ -n "${GX:-}" ] || fail "no gear in the layout"
read -r TX TY < <(get tab); [ -n "${TX:-}" ] || fail "no Display & Board tab in the layout"
read -r BX BY < <(get switch); [ -n "${BX:-}" ] || fail "no Bottom Bar switch in the layout"
read -r BH _ < <(get bottom_bar_height); [ "${BH:-0}" -gt 10 ] || fail "no bottom bar in the layout"

"$APP" "$T/score.pdf" >"$T/out" 2>"$T/err" &
PID=$!
WIN="$(timeout 20 xdotool search --sync --name '^Cantelior$' | head -n1)" || fail "no window titled Cantelior"
[ -n "$WIN" ] || fail "no window titled Cantelior"
xdotool windowsize --sync "$WIN" 1280 800 2>/dev/null || xdotool windowsize "$WIN" 1280 800
xdotool windowfocus --sync "$WIN" 2>/dev/null || true

shot() { import -window root "$T/shot.png" || fail "screenshot failed"; }
count() { convert "$T/shot.png" -crop "$3x$4+$1+$2" +repage -fx "$5 ? 1 : 0" -format '%[fx:int(mean*w*h+0.5)]' info:; }
# The bottom bar's fill #1E1A16 and the preferences window's brass tab border.
bar() { count "$1" "$2" "$3" "$4" 'abs(r*255-30) < 1.5 && abs(g*255-26) < 1.5 && abs(b*255-22) < 1.5'; }
until_n() {
  local fn="$1" x="$2" y="$3" w="$4" h="$5" cmp="$6" n="$7"
  for _ in $(seq 40); do shot; N="$("$fn" "$x" "$y" "$w" "$h")"; [ "$N" "$cmp" "$n" ] && return 0; sleep 0.5; done
  return 1
}
move() { xdotool mousemove --sync "$1" "$2"; sleep 0.05; }
click() { move "$1" "$2"; sleep 0.2; xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; sleep 0.3; }

STRIP_Y=$(( 800 - BH + 3 ))
until_n bar 0 "$STRIP_Y" 1280 $(( BH - 6 )) -ge 20000 || fail "no bottom bar at the window's foot: $N pixels"
sleep 1  # the page loads

click "$GX" "$GY"
click "$TX" "$TY"
click "$BX" "$BY"
until_n bar 0 "$STRIP_Y" 1280 $(( BH - 6 )) -le 200 || fail "the bottom bar is still there: $N pixels"
cp "$T/shot.png" "${PREFS_SHOT:-/dev/null}" 2>/dev/null || true
for _ in $(seq 40); do grep -q '"show_bottom_bar": *false' "$STATE" 2>/dev/null && break; sleep 0.25; done
grep -q '"show_bottom_bar": *false' "$STATE" || fail "show_bottom_bar is not false in the user state: $(grep show_bottom_bar "$STATE" 2>/dev/null)"

xdotool key Escape
xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
wait "$PID"; RC=$?; PID=""
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS preferences"
