#!/usr/bin/env bash
# The toolbox's right end in the real cantelior under Xvfb at the default 800 × 600 window: Close
# lies inside the window where the frame lays it out (bar_layout), and a click on it leaves the
# score for the home screen, whose window has no toolbox.
# Usage: close.sh CANTELIOR BAR_LAYOUT (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"
source "$(dirname "$0")/../harness/xvfb.sh"

"$LAYOUT" "$T/score.pdf" 0 > "$T/layout" || fail "bar_layout failed"
at() { awk -v l="$1" '$1 == "item" { n = $2 " " $3; $1 = $2 = $3 = ""; sub(/^ +/, ""); if ($0 == l) { print n; exit } }' "$T/layout"; }
read -r CX CY < <(at "Close"); [ -n "${CX:-}" ] || fail "no Close button in the layout"
[ "$CX" -gt 400 ] && [ "$CX" -lt 800 ] || fail "Close is laid out at x $CX, not at the right end of 800"

start "$T/score.pdf"
# The toolbox fill #221E1A.
toolbox() { count "$1" "$2" "$3" "$4" 'abs(r*255-34) < 1.5 && abs(g*255-30) < 1.5 && abs(b*255-26) < 1.5'; }
until_n toolbox 0 0 800 "$CY" -ge 2000 || fail "no toolbox: $N pixels"
# Close's text is cream on the fill: some light pixels around its centre.
light() { count "$1" "$2" "$3" "$4" 'r > 0.6 && g > 0.55 && b > 0.45'; }
until_n light $((CX - 20)) $((CY - 8)) 40 16 -ge 5 || fail "nothing drawn where Close should be"
click "$CX" "$CY"
until_n toolbox 0 0 800 "$CY" -lt 500 || fail "Close did not leave the score: $N toolbox pixels"
quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS close"
