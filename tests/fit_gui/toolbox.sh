#!/usr/bin/env bash
# The toolbox at the default 800 × 600 window in the real cantelior under Xvfb: Comment, Undo and
# the zoom field, which a one-line row put under its right end or past the window's edge, are
# drawn inside the window where the frame lays them out (fit_layout); a click on Undo takes back
# a stroke and a click arms Comment. With SHOTS set, the screenshots are kept there.
# Usage: toolbox.sh CANTELIOR FIT_LAYOUT VEMU_MARKS (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"
source "$(dirname "$0")/../harness/xvfb.sh"
keep() { [ -n "${SHOTS:-}" ] && cp "$T/shot.png" "$SHOTS/$1.png"; return 0; }

"$LAYOUT" "$T/score.pdf" toolbox > "$T/layout" || fail "fit_layout failed"
get() { awk -v k="$1" '$1 == k { print $2, $3, $4, $5; exit }' "$T/layout"; }
for k in Comment Undo zoom; do [ -n "$(get $k)" ] || fail "no $k in the layout: $(cat "$T/layout")"; done
read -r CX0 CY0 CX1 CY1 < <(get Comment); read -r UX0 UY0 UX1 UY1 < <(get Undo); read -r ZX0 ZY0 ZX1 ZY1 < <(get zoom)
for x in "$CX1" "$UX1" "$ZX1"; do [ "$x" -lt 800 ] || fail "laid out past the window's right edge: $(cat "$T/layout")"; done

start "$T/score.pdf"
near() { echo "abs(r*255-$1) < $4 && abs(g*255-$2) < $4 && abs(b*255-$3) < $4"; }
toolbox() { count "$1" "$2" "$3" "$4" "$(near 34 30 26 2)"; }        # the toolbox fill #221E1A
light() { count "$1" "$2" "$3" "$4" 'r > 0.6 && g > 0.55 && b > 0.45'; }   # cream and ivory labels
brass() { count "$1" "$2" "$3" "$4" 'r > 0.3 && r > g + 0.05 && g > b + 0.04'; }  # brass glyphs
button() { count "$1" "$2" "$3" "$4" "$(near 60 60 60 3)"; }          # a plain button's fill
field() { count "$1" "$2" "$3" "$4" "$(near 10 10 10 3)"; }           # the number field's fill
box() { echo "$1 $2 $(( $3 - $1 )) $(( $4 - $2 ))"; }
until_n toolbox 0 0 800 "$CY1" -ge 4000 || fail "no toolbox: $N pixels"
# drawn: Comment, Undo and the zoom field on one screenshot; MSG says what is missing.
drawn() {
  # Comment: its brass glyph and cream label on the toolbox.
  [ "$(light $(box $CX0 $CY0 $CX1 $CY1))" -ge 20 ] || { MSG="no Comment label at $CX0,$CY0"; return 1; }
  [ "$(brass $(box $CX0 $CY0 $CX1 $CY1))" -ge 10 ] || { MSG="no Comment glyph at $CX0,$CY0"; return 1; }
  # Undo: a filled button with its label.
  [ "$(button $(box $UX0 $UY0 $UX1 $UY1))" -ge 100 ] || { MSG="no Undo button at $UX0,$UY0"; return 1; }
  [ "$(light $(box $UX0 $UY0 $UX1 $UY1))" -ge 10 ] || { MSG="no Undo label at $UX0,$UY0"; return 1; }
  # The zoom field: its frame and "100%".
  [ "$(field $(box $ZX0 $ZY0 $ZX1 $ZY1))" -ge 500 ] || { MSG="no zoom field at $ZX0,$ZY0"; return 1; }
  [ "$(light $(box $ZX0 $ZY0 $ZX1 $ZY1))" -ge 10 ] || { MSG="no zoom percentage at $ZX0,$ZY0"; return 1; }
}
until_shot drawn || fail "$MSG"
keep toolbox

# A pencil stroke, then Undo: the stroke goes.
read -r TOP _ < <(get board_top); Y=$(( TOP + 150 ))
red() { count "$1" "$2" "$3" "$4" 'r > 0.7 && g < 0.4 && b < 0.4'; }
xdotool key p; sleep 0.3
move 200 "$Y"; xdotool mousedown 1; sleep 0.1
for x in $(seq 210 10 400); do move "$x" "$Y"; done
sleep 0.1; xdotool mouseup 1
until_n red 250 $((Y - 10)) 100 20 -ge 60 || fail "no stroke at y $Y: $N red pixels"
click $(( (UX0 + UX1) / 2 )) $(( (UY0 + UY1) / 2 ))
until_n red 250 $((Y - 10)) 100 20 -lt 5 || fail "Undo left the stroke: $N red pixels"
keep undone

# Comment armed: the selected fill behind it, with the pointer gone elsewhere.
armed() { count "$1" "$2" "$3" "$4" "$(near 45 40 35 3)"; }
[ "$(armed $(box $CX0 $CY0 $CX1 $CY1))" -lt 50 ] || fail "Comment shows armed before the click"
click $(( (CX0 + CX1) / 2 )) $(( (CY0 + CY1) / 2 ))
move 600 20
until_n armed $(box $CX0 $CY0 $CX1 $CY1) -ge 300 || { keep comment; fail "the click did not arm Comment: $N pixels of the selected fill"; }
keep comment
quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS toolbox at 800"
