#!/usr/bin/env bash
# The fretboard editor opened by a click low on the page in the real cantelior under Xvfb, at the
# default 800 × 600 window: the whole editor, down to its grid's last fret line, is drawn above
# the bottom bar where the frame lays it out (fit_layout); a tap on the grid's last row places a
# dot there; the saved diagram stands at the click, not where the editor was moved to.
# Usage: fretboard.sh CANTELIOR FIT_LAYOUT VEMU_MARKS (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"; MARKS="$3"
source "$(dirname "$0")/../harness/xvfb.sh"
keep() { [ -n "${SHOTS:-}" ] && cp "$T/shot.png" "$SHOTS/$1.png"; return 0; }

PX=300; PY=540  # low in the board, above the bottom bar
"$LAYOUT" "$T/score.pdf" fretboard "$PX" "$PY" > "$T/layout" || fail "fit_layout failed"
get() { awk -v k="$1" '$1 == k { print $2, $3, $4, $5; exit }' "$T/layout"; }
for k in area row line pos; do [ -n "$(get $k)" ] || fail "no $k in the layout: $(cat "$T/layout")"; done
read -r AX0 AY0 AX1 AY1 < <(get area); read -r RX RY _ < <(get row); read -r LY LX0 LX1 _ < <(get line)
read -r POSX POSY _ < <(get pos)
[ "$AY1" -le 600 ] || fail "the editor is laid out past the window's bottom: $(cat "$T/layout")"

start "$T/score.pdf"
near() { echo "abs(r*255-$1) < $4 && abs(g*255-$2) < $4 && abs(b*255-$3) < $4"; }
paper() { count "$1" "$2" "$3" "$4" "$(near 250 247 241 2)"; }   # the editor's fill #FAF7F1
dark() { count "$1" "$2" "$3" "$4" 'r < 0.45 && g < 0.45 && b < 0.45'; }
white() { count "$1" "$2" "$3" "$4" 'r > 0.97 && g > 0.97 && b > 0.97'; }
until_n white "$PX" "$PY" 20 20 -ge 300 || fail "no page under the click point: $N white pixels"
settle

# At 100 %, as the layout is drawn (a score opens fitted to the window's width).
xdotool key ctrl+0; sleep 1
xdotool key g; sleep 0.3
click "$PX" "$PY"
until_n paper "$AX0" "$AY0" $(( AX1 - AX0 )) $(( AY1 - AY0 )) -ge 20000 || fail "no editor at $AX0,$AY0: $N pixels"
keep editor
# The grid's last fret line: dark across the strings; below it the editor's paper.
W=$(( LX1 - LX0 ))
[ "$(dark "$LX0" $(( LY - 1 )) "$W" 3)" -ge $(( W / 2 )) ] || fail "no last fret line at y $LY: $(dark "$LX0" $(( LY - 1 )) "$W" 3) dark pixels"
[ "$(paper "$LX0" $(( LY + 4 )) "$W" 4)" -ge "$W" ] || fail "no editor below the last fret line at y $LY"
# A tap on string 3 of the last row: a dot there (beside the string line, paper before).
[ "$(dark $(( RX + 3 )) $(( RY - 3 )) 5 6)" -lt 3 ] || fail "a dot before the tap at $RX,$RY"
click "$RX" "$RY"
until_n dark $(( RX + 3 )) $(( RY - 3 )) 5 6 -ge 25 || fail "the tap on the last row placed no dot: $N dark pixels"
keep dot

xdotool key Escape; sleep 0.3
xdotool key ctrl+s
until_ok test -s "$T/score.vemu"
[ -s "$T/score.vemu" ] || fail "Ctrl+S wrote no score.vemu"
"$MARKS" "$T/score.vemu" > "$T/marks" || fail "the saved file does not read"
read -r _ PAGE X Y < <(grep '^fretboard ' "$T/marks")
[ "${PAGE:-}" = 0 ] && [ "$X" = "$POSX" ] && [ "$Y" = "$POSY" ] || fail "the diagram is not at the click ($POSX, $POSY): $(tr '\n' ';' < "$T/marks")"
grep -q '^dot 3 ' "$T/marks" || fail "no dot on string 3 in the file: $(tr '\n' ';' < "$T/marks")"
quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS fretboard editor at 800"
