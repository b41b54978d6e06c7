#!/usr/bin/env bash
# Search and comments in the real cantelior under Xvfb (no window manager; the window is made
# 1280 × 800): Ctrl+F, "Allegro" and Enter bring the second of three hits (one per page, left,
# middle and right) to the centre, pulsing; Ctrl+M shows the panel's fill at the top-right anchor;
# Oldest, Edit on the untimed comment, new text and Enter store it trimmed in the saved file, undo
# takes it back from the document and redo brings it again. Every code point of the shaped card
# texts has a glyph. Files and click points come from text_fixture.
# Usage: text_e2e.sh CANTELIOR TEXT_FIXTURE (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; FIX="$2"
source "$(dirname "$0")/../harness/xvfb.sh"
mkdir -p "$XDG_CONFIG_HOME/zorvyvemu"

"$FIX" write "$T" "$XDG_CONFIG_HOME/zorvyvemu/history.json" || fail "text_fixture write"

# The current hit: red at a pulsing alpha over the paper.
red() { count "$1" "$2" "$3" "$4" 'r > 0.85 && g < 0.8 && abs(g - b) < 0.08 && g < r - 0.15'; }
# The panel's fill (25, 23, 21) at alpha 245 over the paper or the board.
panel_fill() { count "$1" "$2" "$3" "$4" 'r*255 > 21 && r*255 < 37 && g*255 > 19 && g*255 < 35 && b*255 > 17 && b*255 < 33 && r > b'; }
key() { xdotool key --window "$WIN" "$@"; settle; }
saves() { grep -c '^Successfully saved annotations to' "$T/out"; }
# save: Ctrl+S and the untimed comment's stored text.
save() {
  local n; n="$(saves)"
  xdotool key --window "$WIN" ctrl+s
  saved() { [ "$(saves)" -gt "$n" ]; }
  until_ok saved
  [ "$(saves)" -gt "$n" ] || fail "Ctrl+S saved nothing"
  "$FIX" comments "$T/score.vemu" > "$T/comments" || fail "the saved file does not read"
  awk -F '\t' '$1 == "c-untimed" { print $2 }' "$T/comments"
}

start "$T/score.pdf"
# The score's first load picks its zoom from the window's width: it ends before the window takes
# its size, so every run draws at one zoom.
paper() { [ "$(pixel 400 300)" = "255 255 255" ]; }
until_shot paper || fail "no white page at (400, 300): $(pixel 400 300)"
xdotool windowsize --sync "$WIN" 1280 800 2>/dev/null || xdotool windowsize "$WIN" 1280 800
sized() { read -r W H < <(xdotool getwindowgeometry "$WIN" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}'); [ "$W" = 1280 ] && [ "$H" = 800 ]; }
until_ok sized || fail "window is ${W}x${H}"

"$FIX" layout "$T" "$W" "$H" > "$T/layout" || fail "text_fixture layout: $(tr '\n' ';' < "$T/layout")"
grep -q '^missing ' "$T/layout" && fail "card texts without a glyph: $(grep '^missing ' "$T/layout" | tr '\n' ';')"
grep -q '^glyphs [1-9]' "$T/layout" || fail "no glyph check in the layout"
at() { awk -v k="$1" '$1 == k { $1 = ""; sub(/^ /, ""); print; exit }' "$T/layout"; }
read -r PX PY PW PH < <(at panel); read -r SX SY < <(at sort); read -r OX OY < <(at oldest); read -r EX EY < <(at edit)
[ -n "${EY:-}" ] || fail "layout incomplete: $(tr '\n' ';' < "$T/layout")"

# The first page is shown in the window's size: white paper in its middle.
centre() { [ "$(pixel 640 400)" = "255 255 255" ]; }
until_shot centre || fail "no white page at (640, 400): $(pixel 640 400)"
settle; shot
# The page's left and right edges on that row.
read -r L R < <(convert "$T/shot.png" -crop "${W}x1+0+300" +repage txt:- |
  awk -F '[,:]' '/#FFFFFF/ { if (first == "") first = $1; last = $1 } END { print first, last + 1 }')
[ "$((R - L))" -gt 300 ] || fail "page edges $L..$R"
third() { echo $((L + (R - L) * $1 / 612)); }  # page points 0..612 to the screen

# Ctrl+F, the word: the first hit (left on page 1) is current and pulses; Enter: the second hit
# (the middle of page 2) is current and centred. The pulse keeps the app drawing, so the screen,
# not a settle, tells when each has landed.
M0="$(third 250)"; M1="$(third 360)"; L0="$(third 50)"; L1="$(third 160)"
# pulses X0 X1: a screenshot with a red pulse between those columns.
pulse_in() { [ "$(red "$1" 100 $(($2 - $1)) $((H - 200)))" -gt 30 ]; }
pulses() { until_shot pulse_in "$1" "$2"; }
key ctrl+f
xdotool type --delay 20 Allegro
pulses "$L0" "$L1" || fail "the first hit does not pulse after typing"
xdotool key --window "$WIN" Return
pulses "$M0" "$M1" || fail "the second hit is not current after Enter"
[ "$(red "$L0" 0 $((L1 - L0)) "$H")" -eq 0 ] || fail "the first hit is still current"
# The bar: the count in grey (150, 150, 150) between the field and the arrows.
[ "$(count $((W / 2 + 110)) 28 50 30 'r > 0.3 && r < 0.7 && abs(r - g) < 0.03 && abs(g - b) < 0.03')" -gt 10 ] ||
  fail "no grey count in the search bar"
key Escape
# The pulse goes, and stays gone.
until_n red "$M0" 100 $((M1 - M0)) $((H - 200)) -eq 0 || fail "the hit still pulses after Escape"
for _ in $(seq 8); do
  shot; [ "$(red "$M0" 100 $((M1 - M0)) $((H - 200)))" -eq 0 ] || fail "the hit still pulses after Escape"; sleep 0.1
done

# Ctrl+M: the panel's fill at its anchor (top right, 20 from the right, 50 from the top).
key ctrl+m
until_n panel_fill $((PX + 4)) $((PY + 25)) 16 20 -ge 300
[ "$(panel_fill $((PX + 4)) $((PY + 25)) 16 20)" -ge 300 ] || fail "no panel fill at ($PX, $PY): $(pixel $((PX + 10)) $((PY + 30)))"
[ "$(panel_fill $((PX + PW - 20)) $((PY + PH - 30)) 16 20)" -ge 300 ] || fail "no panel fill at its bottom-right"
[ "$((PX + PW))" -eq $((W - 20)) ] && [ "$PY" -eq 50 ] || fail "panel laid out at $PX $PY $PW $PH"
[ "$(pixel $((PX - 30)) $((PY + 100)))" = "255 255 255" ] || fail "no paper left of the panel: $(pixel $((PX - 30)) $((PY + 100)))"

# Oldest first, Edit on the first card (the untimed comment), new text with spaces around, Enter.
click "$SX" "$SY"
click "$OX" "$OY"
click "$EX" "$EY"

# "Play softer", the cursor at its end; the app's input list gives each press and release a frame.
xdotool key --window "$WIN" --repeat 11 --delay 20 BackSpace
xdotool type --delay 20 '   Slower, please  '
xdotool key --window "$WIN" Return; settle
# Undo takes the edit back from the document (the card, drawn from the snapshot rebuilt from
# it, changes) and redo brings it again (the card is as after the edit); the saved file holds the
# trimmed text. A save in between would add a step of its own.
card() { settle; shot; convert "$T/shot.png" -crop "$((PW - 48))x20+$((PX + 24))+$((EY - 32))" +repage "$T/$1.png"; }
differ() { compare -metric AE "$T/$1.png" "$T/$2.png" null: 2>&1 | awk '{ print int($1) }'; }
card edited
key ctrl+z; card undone
key ctrl+y; card redone
[ "$(differ edited undone)" -gt 20 ] || fail "the card did not change with undo"
[ "$(differ edited redone)" -eq 0 ] || fail "the card after redo differs from the edit: $(differ edited redone) pixels"
S="$(save)"; [ "$S" = "Slower, please" ] || fail "after the edit, undo and redo the file holds '$S'"
[ "$(grep -c . "$T/comments")" = 3 ] || fail "comments: $(tr '\n' ';' < "$T/comments")"

quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS text"
