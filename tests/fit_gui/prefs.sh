#!/usr/bin/env bash
# The preferences window at the default 800 × 600 window in the real cantelior under Xvfb: the
# Auto Page Turn page scrolled to its end, Lip Left's action list shows its last entry
# "Disabled" inside the window where the frame lays it out (fit_layout), and a click on it
# stores the choice in the user state.
# Usage: prefs.sh CANTELIOR FIT_LAYOUT VEMU_MARKS (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"
source "$(dirname "$0")/../harness/xvfb.sh"
keep() { [ -n "${SHOTS:-}" ] && cp "$T/shot.png" "$SHOTS/$1.png"; return 0; }
STATE="$XDG_CONFIG_HOME/zorvyvemu/history.json"

"$LAYOUT" "$T/score.pdf" prefs > "$T/layout" || fail "fit_layout failed"
get() { awk -v k="$1" '$1 == k { print $2, $3, $4, $5; exit }' "$T/layout"; }
for k in gear page box disabled; do [ -n "$(get $k)" ] || fail "no $k in the layout: $(cat "$T/layout")"; done
read -r GX GY _ < <(get gear); read -r PX PY _ < <(get page); read -r BX BY _ < <(get box)
read -r DX0 DY0 DX1 DY1 < <(get disabled)
[ "$DY1" -le 600 ] || fail "\"Disabled\" is laid out past the window's bottom: $(cat "$T/layout")"

start "$T/score.pdf"
near() { echo "abs(r*255-$1) < $4 && abs(g*255-$2) < $4 && abs(b*255-$3) < $4"; }
light() { count "$1" "$2" "$3" "$4" 'r > 0.6 && g > 0.55 && b > 0.45'; }
sleep 1.5  # the page loads
for _ in 1 2 3; do
  click "$GX" "$GY"; sleep 0.5; shot
  [ "$(light $(( PX - 200 )) $(( PY - 150 )) 400 300)" -ge 200 ] && break
done
move "$PX" "$PY"
for _ in $(seq 30); do xdotool click 5; sleep 0.03; done
sleep 0.5
click "$BX" "$BY"
sleep 0.5; shot; keep list
# "Disabled": ivory text in the list's last row, inside the window.
N="$(light "$DX0" "$DY0" $(( DX1 - DX0 )) $(( DY1 - DY0 )))"
[ "$N" -ge 20 ] || fail "no \"Disabled\" at $DX0,$DY0: $N light pixels"
click $(( DX0 + 40 )) $(( (DY0 + DY1) / 2 ))
sleep 0.5; shot; keep chosen
for _ in $(seq 40); do grep -q '"lip_left": *"Disabled"' "$STATE" 2>/dev/null && break; sleep 0.25; done
grep -q '"lip_left": *"Disabled"' "$STATE" || fail "Lip Left is not Disabled in the user state: $(grep -o '"lip_left": *"[A-Za-z]*"' "$STATE" 2>/dev/null)"
xdotool key Escape
quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS action list at 800"
