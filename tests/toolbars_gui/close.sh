#!/usr/bin/env bash
# The toolbox's right end in the real cantelior under Xvfb at a window of W × H: Close lies inside
# the window where the frame lays it out (bar_layout), and a click on it leaves the score for the
# home screen, whose window has no toolbox. The score reopened from Recent Scores shows its pages,
# also after a zoom typed and Close clicked without Enter (the click away takes the number): then at
# that zoom, its page across the whole view.
# Usage: close.sh CANTELIOR BAR_LAYOUT HOME_LAYOUT WxH (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"; HOME_LAYOUT="$3"; SIZE="${4:-800x600}"
W="${SIZE%x*}"; H="${SIZE#*x}"
source "$(dirname "$0")/../harness/xvfb.sh"

"$LAYOUT" "$T/score.pdf" 0 - "$SIZE" > "$T/layout" || fail "bar_layout failed"
at() { awk -v l="$1" '$1 == "item" { n = $2 " " $3; $1 = $2 = $3 = ""; sub(/^ +/, ""); if ($0 == l) { print n; exit } }' "$T/layout"; }
read -r CX CY < <(at "Close"); [ -n "${CX:-}" ] || fail "no Close button in the layout"
[ "$CX" -gt $((W / 2)) ] && [ "$CX" -lt "$W" ] || fail "Close is laid out at x $CX, not at the right end of $W"
read -r ZX ZY < <(at "zoom percent"); [ -n "${ZY:-}" ] || fail "no zoom field in the layout"
read -r _ VX0 VT VX1 VB < <(grep '^board_view ' "$T/layout"); [ -n "${VB:-}" ] || fail "no board in the layout"
# The recent score's row on the home screen; where it lies below the fold (at 800 x 600), its place
# once the wheel has scrolled the home screen to its end.
read -r _ SX SY SEND < <("$HOME_LAYOUT" "$W" "$H" score.pdf || true)
[ -n "${SY:-}" ] || fail "no recent score row in the home layout"

start "$T/score.pdf"
if [ "$W" != 800 ] || [ "$H" != 600 ]; then
  xdotool windowsize --sync "$WIN" "$W" "$H" 2>/dev/null || xdotool windowsize "$WIN" "$W" "$H"
fi
# The toolbox fill #221E1A.
toolbox() { count "$1" "$2" "$3" "$4" 'abs(r*255-34) < 1.5 && abs(g*255-30) < 1.5 && abs(b*255-26) < 1.5'; }
until_n toolbox 0 0 "$W" "$CY" -ge 2000 || fail "no toolbox: $N pixels"
# Close's text is cream on the fill: some light pixels around its centre.
light() { count "$1" "$2" "$3" "$4" 'r > 0.6 && g > 0.55 && b > 0.45'; }
until_n light $((CX - 20)) $((CY - 8)) 40 16 -ge 5 || fail "nothing drawn where Close should be"
click "$CX" "$CY"
# Left for the home screen: Close's text gone (the home screen scrolled to its end shows a fill of
# the toolbox's colour at its top).
until_n light $((CX - 20)) $((CY - 8)) 40 16 -lt 5 || fail "Close did not leave the score: $N light pixels at Close"

# Page white in the board's view: the pages are drawn (not "Loading PDF...").
VW=$((VX1 - VX0)); VH=$((VB - VT))
paper() { count "$1" "$2" "$3" "$4" 'r > 0.97 && g > 0.97 && b > 0.97'; }
reopen() {
  if [ "${SEND:-}" = end ]; then
    move $((W / 2)) $((H / 2)); xdotool click --repeat 40 --delay 10 5; settle
  fi
  click "$SX" "$SY"
  until_n light $((CX - 20)) $((CY - 8)) 40 16 -ge 5 || fail "$1: the score did not reopen"
  until_n toolbox 0 0 "$W" "$CY" -ge 2000 || fail "$1: no toolbox"
  until_n paper "$VX0" "$VT" "$VW" "$VH" -ge $((VW * VH / 8)) || fail "$1: no pages shown ($N white pixels)"
}
reopen "reopened"
# 300 typed, and Close clicked at once without Enter.
click "$ZX" "$ZY"; xdotool type --delay 100 300; settle
click "$CX" "$CY"
until_n light $((CX - 20)) $((CY - 8)) 40 16 -lt 5 || fail "Close with a typed zoom did not leave the score"
reopen "reopened after a typed zoom"
# At 300 % the page is wider than the view: white from edge to edge.
until_n paper "$VX0" "$VT" "$VW" "$VH" -ge $((VW * VH * 9 / 10)) || fail "not reopened at 300 %: $N white pixels of $((VW * VH))"
quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS close $SIZE"
