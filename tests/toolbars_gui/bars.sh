#!/usr/bin/env bash
# Tool buttons in the real cantelior under Xvfb (no window manager, the 800 × 600 window at the
# screen's corner): a click on the toolbox's Pencil arms it (a drag leaves ink); a click on the
# guitar row's VEMU Stamp arms that (a press held and flicked leaves a stamp); F11 hides the
# toolbox and Escape brings it back; Ctrl+S writes both marks. Click points come from bar_layout.
# Usage: bars.sh CANTELIOR BAR_LAYOUT VEMU_MARKS (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"; MARKS="$3"
source "$(dirname "$0")/../harness/xvfb.sh"

# layout TOOL: the bars as drawn with that tool armed; at LABEL: its centre; top: the board's top.
layout() { "$LAYOUT" "$T/score.pdf" "$1" > "$T/layout" || fail "bar_layout failed"; }
at() { awk -v l="$1" '$1 == "item" { n = $2 " " $3; $1 = $2 = $3 = ""; sub(/^ +/, ""); if ($0 == l) { print n; exit } }' "$T/layout"; }
top() { awk '$1 == "board_top" { print $2 }' "$T/layout"; }
layout 0
read -r PX PY < <(at "Pencil (P)"); [ -n "${PX:-}" ] || fail "no Pencil button in the layout"
read -r SX SY < <(at "VEMU Stamp (S)"); [ -n "${SX:-}" ] || fail "no VEMU Stamp button in the layout"

start "$T/score.pdf"

red() { count "$1" "$2" "$3" "$4" 'r > 0.7 && g < 0.4 && b < 0.4'; }
dark() { count "$1" "$2" "$3" "$4" 'r < 0.4 && g < 0.4 && b < 0.4'; }
# The toolbox fill #221E1A.
toolbox() { count "$1" "$2" "$3" "$4" 'abs(r*255-34) < 1.5 && abs(g*255-30) < 1.5 && abs(b*255-26) < 1.5'; }

until_n toolbox 0 0 800 "$PY" -ge 2000 || fail "no toolbox fill above the Pencil: $N pixels"
white() { count "$1" "$2" "$3" "$4" 'r > 0.98 && g > 0.98 && b > 0.98'; }
until_n white 300 440 200 40 -ge 7000 || fail "no page shown: $N white pixels"

# The Pencil button, then a drag across the page below the bars as they are with it armed.
click "$PX" "$PY"
layout 1; Y=$(( $(top) + 80 ))
move 200 "$Y"; xdotool mousedown 1; sleep 0.1
for x in $(seq 210 10 400); do move "$x" "$Y"; done
sleep 0.1; xdotool mouseup 1
until_n red 250 $((Y - 10)) 100 20 -ge 60 || fail "the Pencil button armed no pen: $N red pixels along the drag at y $Y"
sleep 0.6

# The guitar row's VEMU Stamp button, then a press held 0.6 s and a flick.
click "$SX" "$SY"
layout 9; Y=$(( $(top) + 200 ))
[ "$(red 280 $((Y - 20)) 40 40)" -eq 0 ] || fail "ink where the stamp goes"
move 300 "$Y"; xdotool mousedown 1; sleep 0.6
for x in 305 310 320 330 340; do move "$x" "$Y"; done
xdotool mouseup 1
until_n dark 280 $((Y - 20)) 40 40 -ge 8 || fail "the VEMU Stamp button armed no stamp: $N dark pixels at y $Y"

# F11: full screen without the toolbox; Escape: back with it.
xdotool key F11
until_n toolbox 0 0 1280 60 -le 40 || fail "the toolbox is shown in full screen: $N pixels"
xdotool key Escape
until_n toolbox 0 0 800 "$PY" -ge 2000 || fail "no toolbox after Escape: $N pixels"

# Ctrl+S writes the stroke and the stamp.
xdotool key ctrl+s
until_ok test -s "$T/score.vemu"
[ -s "$T/score.vemu" ] || fail "Ctrl+S wrote no score.vemu"
"$MARKS" "$T/score.vemu" > "$T/marks" || fail "the saved file does not read"
grep -qx 'strokes 1' "$T/marks" && [ "$(grep -v '^stroke ' "$T/marks" | wc -l)" = 2 ] ||
  fail "the file holds: $(tr '\n' ';' < "$T/marks")"

quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS toolbars"
