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
white() { count "$1" "$2" "$3" "$4" 'r > 0.98 && g > 0.98 && b > 0.98'; }
dim() { count "$1" "$2" "$3" "$4" 'r < 0.2 && g < 0.2 && b < 0.2'; }
until_n white 300 440 200 40 -ge 7000 || fail "no page shown: $N white pixels"
# The gear; the window's dark page then covers the paper.
for _ in 1 2 3; do
  click "$GX" "$GY"
  WAIT=20 until_n dim $(( PX - 100 )) $(( PY - 50 )) 200 100 -ge 15000 && break
done
[ "$N" -ge 15000 ] || fail "no preferences window over the page: $N dark pixels"
move "$PX" "$PY"
xdotool click --repeat 30 --delay 20 5
settle
click "$BX" "$BY"
# "Disabled": ivory text in the list's last row, inside the window.
until_n light "$DX0" "$DY0" $(( DX1 - DX0 )) $(( DY1 - DY0 )) -ge 20 || fail "no \"Disabled\" at $DX0,$DY0: $N light pixels"
keep list
click $(( DX0 + 40 )) $(( (DY0 + DY1) / 2 ))
shot; keep chosen
until_file_has '"lip_left": *"Disabled"' "$STATE"
grep -q '"lip_left": *"Disabled"' "$STATE" || fail "Lip Left is not Disabled in the user state: $(grep -o '"lip_left": *"[A-Za-z]*"' "$STATE" 2>/dev/null)"
xdotool key Escape
quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS action list at 800"
