#!/usr/bin/env bash
# Text marks in the real cantelior under Xvfb (no window manager; the window made W × H), in one
# launch: at 131 % and at 249 % "rit. molto e diminuendo" typed by the page's right edge is painted
# where the editor showed it (the red ink's box), and the file written on quitting holds it
# without a line break, at the same place in page coordinates for both zooms. Then, back at 100 %
# at the page's top, the editors' closing under the Mover and on a tool button, and typing by the
# window's edge (below). Last, at 100 % again, with T a stored text opened and closed by Enter, and
# another (stored on two rows) opened and closed by a click elsewhere, leave the annotation file
# as Ctrl+S wrote it just before (cmp; that nothing is marked changed either, so that a quit would
# not write, is left to TextEditor.AStoredTextConfirmedUntouchedIsNotWritten). With SHOTS set, the
# screenshots are kept there.
# Usage: text_marks.sh CANTELIOR FIT_LAYOUT TEXT_FIXTURE WxH (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"; FIX="$3"; SIZE="$4"
source "$(dirname "$0")/../harness/xvfb.sh"
keep() { [ -n "${SHOTS:-}" ] && cp "$T/shot.png" "$SHOTS/$1-$SIZE.png"; return 0; }
W="${SIZE%x*}"; H="${SIZE#*x}"
mkdir -p "$XDG_CONFIG_HOME/zorvyvemu"
"$LAYOUT" "$T/layout.pdf" toolbox "$W" "$H" > "$T/layout" || fail "fit_layout failed"
read -r ZX0 ZY0 ZX1 ZY1 < <(awk '$1 == "zoom" { print $2, $3, $4, $5; exit }' "$T/layout")
[ -n "${ZY1:-}" ] || fail "no zoom field in the layout: $(tr '\n' ';' < "$T/layout")"
"$FIX" marks "$T" "$XDG_CONFIG_HOME/zorvyvemu/history.json" || fail "text_fixture marks"

key() { xdotool key --window "$WIN" "$@"; settle; }
MY=$((H / 2))
sized() {
  read -r GW GH < <(xdotool getwindowgeometry "$WIN" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
  [ "$GW" = "$W" ] && [ "$GH" = "$H" ]
}
white_at() { [ "$(pixel "$1" "$2")" = "255 255 255" ]; }
saves() { grep -c '^Successfully saved annotations to' "$T/out"; }
# save: Ctrl+S, and its write done.
save() {
  local n; n="$(saves)"
  xdotool key --window "$WIN" ctrl+s
  saved() { [ "$(saves)" -gt "$n" ]; }
  until_ok saved || fail "Ctrl+S saved nothing"
}
# The app on the score at W x H, the first page shown. The score's first load picks its zoom from
# the window's width: it ends before the window takes its size, so every run draws at one zoom.
start "$T/score.pdf"
until_shot white_at 400 300 || fail "no white page at (400, 300)"
xdotool windowsize --sync "$WIN" "$W" "$H" 2>/dev/null || xdotool windowsize "$WIN" "$W" "$H"
until_ok sized || fail "window is ${GW}x${GH}"
until_shot white_at $((W / 2)) "$MY" || fail "no white page at the window's centre"
settle


# box X Y W H: "X0 Y0 X1 Y1" of the red ink in the region (empty without any), leaving out the
# caret: the tallest column of ink, and those beside it that are as tall.
box() {
  points "$1" "$2" "$3" "$4" 'r > 0.6 && g < 0.35 && b < 0.35' |
    awk 'BEGIN { n = 0 } { x[n] = $1; y[n] = $2; c[$1]++; n++ }
      END { top = 0; for (k in c) if (c[k] > top) { top = c[k]; cx = k }
        for (i = 0; i < n; i++) { if ((x[i] - cx) ^ 2 <= 1 && c[x[i]] * 2 > top) continue
          m++; if (m == 1 || x[i] < x0) x0 = x[i]; if (m == 1 || y[i] < y0) y0 = y[i]
          if (x[i] > x1) x1 = x[i]; if (y[i] > y1) y1 = y[i] }
        if (m) print x0, y0, x1, y1 }'
}
centre() { echo $((($1 + $3) / 2)) $((($2 + $4) / 2)); }
stored_shown() {
  read -r RX0 RY0 RX1 RY1 < <(box $((W / 2)) 0 $((W / 2)) $((H / 2)))
  read -r LX0 LY0 LX1 LY1 < <(box 0 0 $((W / 2)) "$H")
  [ -n "${RY1:-}" ] && [ -n "${LY1:-}" ]
}
# The page's right edge on row ROW (the last white pixel), in R.
page_edge() {
  R="$(points 0 "$1" "$W" 1 'r == 1 && g == 1 && b == 1' | awk '{ last = $1 } END { print last + 1 }')"
  [ "$R" -gt $((W / 2)) ]
}
# The editor's red ink on BAND, the same on two screenshots in a row (typing has been drawn).
typed_shown() {
  EDITOR="$(box $BAND)"
  [ -n "$EDITOR" ] && [ "$EDITOR" = "${LAST:-}" ] && return 0
  LAST="$EDITOR"; return 1
}
# The painted red ink on BAND within 2 pixels of the editor's, edge by edge.
painted_as_shown() {
  PAINTED="$(box $BAND)"
  read -r e0 e1 e2 e3 <<< "$EDITOR"; read -r p0 p1 p2 p3 <<< "${PAINTED:-x x x x}"
  [ -n "$PAINTED" ] || return 1
  for d in $((p0 - e0)) $((p1 - e1)) $((p2 - e2)) $((p3 - e3)); do [ "${d#-}" -le 2 ] || return 1; done
}

# First (as on a fresh launch) the texts typed by the page's edge with T.
key t
# type_by_edge PERCENT ROW: the zoom typed into its field, the board scrolled to the page's right
# edge (and down, so an earlier text leaves the view), a click 25 points inside it on that row and
# the text typed; the red ink's box in the editor and after Enter, on the rows around the click.
# zoom_to PERCENT: typed into the zoom field (each event takes a frame of its own), then Enter.
zoom_to() {
  move $(((ZX0 + ZX1) / 2)) $(((ZY0 + ZY1) / 2)); xdotool mousedown 1 mouseup 1
  xdotool key --window "$WIN" ctrl+a; xdotool type --delay 20 "$1"
  key Return
}
type_by_edge() {
  local row="$2"
  zoom_to "$1"
  move $((W / 2)) "$MY"
  xdotool click --repeat 30 --delay 10 7 click --repeat 4 --delay 10 5
  settle
  until_shot page_edge "$row" || fail "no page edge on row $row at $1 %"
  click $((R - 25)) "$row"
  xdotool type --delay 20 "rit. molto e diminuendo"; settle
  BAND="0 $((row - 20)) $W 120"; LAST=""
  until_shot typed_shown || fail "no red text in the editor at $1 %"
  keep "typed-$1"
  key Return
  until_shot painted_as_shown || fail "at $1 % the text is painted at ${PAINTED:-nowhere}, the editor showed it at $EDITOR"
  keep "painted-$1"
  [ "$p2" -le "$R" ] || fail "at $1 % the text runs past the page's edge $R: $PAINTED"
}
type_by_edge 131 $((MY - 100))
type_by_edge 249 $((MY + 60))

# Then back to 100 % and the page's top, with the tool put down: the view a fresh launch gives.
to_top() {
  key Escape ctrl+0
  move $((W / 2)) "$MY"; xdotool click --repeat 30 --delay 10 4 click --repeat 30 --delay 10 6; settle
}
to_top

# With T the two-row text opened by a click and closed by a click on the empty page below it (the
# empty editor that click opens put away by Escape). Then with the Mover the two-row text opened by
# a double click takes what is typed at its end, as on a first opening; changed, it closes on a
# click on the empty page below it, and no dark editor box stays; a text typed with T closes on a
# click on the Mover's button. At 249 % a text typed 28 pixels from the window's right edge shows whole: the
# board follows the caret, and after Enter the text stands where the editor showed it. All three
# are in the file written on quitting.
read -r MX0 MY0 MX1 MY1 < <(awk '$1 == "Mover" { print $2, $3, $4, $5; exit }' "$T/layout")
[ -n "${MY1:-}" ] || fail "no Mover button in the layout: $(tr '\n' ';' < "$T/layout")"
dark() { count "$1" "$2" "$3" "$4" 'r < 0.12 && g < 0.12 && b < 0.12'; }
key v
until_shot stored_shown || fail "the stored texts are not shown under the Mover"
read -r CX CY < <(centre "$LX0" "$LY0" "$LX1" "$LY1")
AREA="$((LX0 - 8)) $((LY0 - 8)) 220 $((LY1 - LY0 + 16))"
key t
click "$CX" "$CY"
until_n dark $AREA -gt 100 || fail "no editor on the Text tool's click ($N dark pixels)"
click "$LX0" $((LY1 + 80))
until_n dark $AREA -eq 0 || fail "the Text tool's editor stays open after a click on the page ($N dark pixels)"
key Escape v
move "$CX" "$CY"; xdotool click --repeat 2 --delay 80 1; settle
until_n dark $AREA -gt 100 || fail "no editor on the Mover's double click ($N dark pixels)"
keep mover-opened
xdotool type --delay 60 " dolce"; settle
click "$LX0" $((LY1 + 80))
until_n dark $AREA -eq 0 || fail "the editor stays open after a click on the page ($N dark pixels)"
keep mover-closed
key t
NEW="$((LX0 - 8)) $((LY0 - 110)) 220 60"
until_n dark $NEW -eq 0 || fail "no empty page above the stored text ($N dark pixels)"
click "$LX0" $((LY0 - 100))
xdotool type --delay 20 "dolce"; settle
until_n dark $NEW -gt 100 || fail "no editor for the new text ($N dark pixels)"
click $(((MX0 + MX1) / 2)) $(((MY0 + MY1) / 2))
until_n dark $NEW -eq 0 || fail "the new text's editor stays open after the Mover's button ($N dark pixels)"
keep mover-button
key t
zoom_to 249
move $((W / 2)) "$MY"
# The row: 140 pixels above the window's bottom, or higher where a text typed by the page's edge
# stands there.
edge_row_free() {
  for ROW in $((H - 140)) $((H - 220)) "$MY"; do
    BAND="$((W / 2)) $((ROW - 20)) $((W / 2)) 120"
    [ "$(pixel $((W - 28)) "$ROW")" = "255 255 255" ] && [ -z "$(box $BAND)" ] && return 0
  done
  return 1
}
until_shot edge_row_free || fail "at 249 % no empty page 28 pixels from the window's right edge on row $ROW"
click $((W - 28)) "$ROW"
xdotool type --delay 20 "a tempo, dolce"; settle
LAST=""
until_shot typed_shown || fail "no red text in the editor by the window's edge"
keep typed-window-edge
read -r e0 e1 e2 e3 <<< "$EDITOR"
[ $((e2 - e0)) -gt 150 ] || fail "by the window's edge the editor shows $((e2 - e0)) pixels of the text: $EDITOR"
[ "$e2" -lt $((W - 2)) ] || fail "by the window's edge the text runs out of the window: $EDITOR"
key Return
until_shot painted_as_shown || fail "by the window's edge the text is painted at ${PAINTED:-nowhere}, the editor showed it at $EDITOR"
keep painted-window-edge

# Back at 100 % at the page's top, the stored texts where the Mover found them (the one on the left
# now longer to the right). The file as the app writes it with nothing changed since; with T the one
# right of the middle opened and closed by Enter, the one on the left by a click on the empty page
# below it; then Ctrl+S.
to_top
save
cp "$T/score.vemu" "$T/stored.vemu"
key t
ink_in() { [ -n "$(box "$1" "$2" $(($3 - $1 + 1)) $(($4 - $2 + 1)))" ]; }
stored_again() { ink_in "$RX0" "$RY0" "$RX1" "$RY1" && ink_in "$LX0" "$LY0" "$LX1" "$LY1"; }
until_shot stored_again || fail "the stored texts are not shown where they were"
keep stored
click $(centre "$RX0" "$RY0" "$RX1" "$RY1")
[ -n "${SHOTS:-}" ] && { shot; keep opened; }
key Return
click $(centre "$LX0" "$LY0" "$LX1" "$LY1")
click "$LX0" $((LY1 + 80))
key Escape
save
cmp -s "$T/score.vemu" "$T/stored.vemu" || fail "opening and closing the texts changed the file: $("$FIX" texts "$T/score.vemu" | tr '\t\n' ' ;')"
quit
[ "$RC" = 0 ] || fail "exit code $RC"
"$FIX" texts "$T/score.vemu" > "$T/texts" || fail "the saved file does not read"
# The texts typed by the page's edge: as typed, at one place in page coordinates for both zooms.
awk -F '\t' '$1 !~ /^t-/ && $4 == "rit. molto e diminuendo"' "$T/texts" > "$T/typed"
[ "$(grep -c . "$T/typed")" = 2 ] || fail "typed texts: $(tr '\t\n' ' ;' < "$T/texts")"
[ "$(cut -f2 "$T/typed" | sort -u | grep -c .)" = 1 ] || fail "the two zooms stored different places: $(tr '\t\n' ' ;' < "$T/typed")"
# Every new text, whole; the stored one changed under the Mover.
[ "$(grep -v '^t-' "$T/texts" | cut -f4 | sort | tr '\n' ';')" = "a tempo, dolce;dolce;rit. molto e diminuendo;rit. molto e diminuendo;" ] ||
  fail "new texts stored as: $(grep -v '^t-' "$T/texts" | cut -f4 | tr '\n' ';')"
cut -f4 "$T/texts" | grep -qxF 'a tempo\ncresc. dolce' || fail "the stored text is not changed in the file: $(cut -f4 "$T/texts" | tr '\n' ';')"

echo "PASS text marks at $SIZE"
