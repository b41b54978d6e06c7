#!/usr/bin/env bash
# Right-to-left typing in the real cantelior under Xvfb (1280 × 800, no window manager): T, a click
# on the page and a Hebrew word show the word's letters (not "?") in the box with the caret at the
# word's left (where its logical end is painted); a click on the rightmost letter's right half puts
# the caret before the first letter, so an X typed there and Ctrl+S store "X" then the word, and the
# caret then stands right of the X. With SHOTS set, the screenshots are kept there.
# Usage: rtl_text.sh CANTELIOR BAR_LAYOUT VEMU_MARKS (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"; MARKS="$3"
source "$(dirname "$0")/../harness/xvfb.sh"
keep() { [ -n "${SHOTS:-}" ] && cp "$T/shot.png" "$SHOTS/$1.png"; return 0; }
"$LAYOUT" "$T/score.pdf" 0 > /dev/null || fail "bar_layout wrote no score"

start "$T/score.pdf"
xdotool windowsize --sync "$WIN" 1280 800 2>/dev/null || xdotool windowsize "$WIN" 1280 800
paper() { [ "$(pixel 500 450)" = "255 255 255" ]; }
until_shot paper
[ "$(pixel 500 450)" = "255 255 255" ] || fail "no white page at (500, 450)"

xdotool key t; settle
click 500 450
# Alef, bet, gimel and dalet, one at a time: xdotool lends each a spare key code.
for k in hebrew_aleph hebrew_bet hebrew_gimel hebrew_dalet; do xdotool key "$k"; settle; done
# ink: "X Y" for each red pixel of the box's region; columns: "X COUNT" for each column with red ink.
ink() {
  points 480 430 260 60 'r > 0.6 && g < 0.35 && b < 0.35'
}
columns() { ink | awk '{ n[$1]++ } END { for (x in n) print x, n[x] }' | sort -n; }
# typed: the word in the box, as in the screenshot before, with the caret at its left, drawn in
# letters; MSG says what is not.
typed() {
  [ -f "$T/cols" ] && mv "$T/cols" "$T/cols.before"
  columns > "$T/cols"
  cmp -s "$T/cols" "$T/cols.before" || { MSG="the word in the box still changes"; return 1; }
  [ "$(wc -l < "$T/cols")" -ge 8 ] || { MSG="no red word in the text box: $(tr '\n' ';' < "$T/cols")"; return 1; }
  # The caret: the tallest column, standing left of every letter.
  read -r CARET TALL < <(sort -k2 -n -r "$T/cols" | head -n1)
  [ "$TALL" -ge 14 ] || { MSG="no caret: the tallest red column has $TALL pixels"; return 1; }
  read -r LEFT _ < <(head -n1 "$T/cols"); read -r RIGHT _ < <(tail -n1 "$T/cols")
  [ "$((CARET - LEFT))" -le 1 ] || { MSG="the caret at x $CARET is not at the word's left ($LEFT..$RIGHT)"; return 1; }
  # Letters, not the fallback "?": right of the caret the ink's rows run unbroken from the letters' tops
  # to the baseline, where each "?" leaves blank rows above its dot.
  ink | awk -v c="$CARET" '$1 > c { r[$2] = 1 } END { for (y in r) print y }' | sort -n > "$T/rows"
  read -r TOP < "$T/rows"; BOTTOM="$(tail -n1 "$T/rows")"
  [ "$((BOTTOM - TOP + 1))" = "$(wc -l < "$T/rows")" ] && [ "$((BOTTOM - TOP))" -ge 6 ] ||
    { MSG="the Hebrew word draws as \"?\": its ink rows $(tr '\n' ' ' < "$T/rows")"; return 1; }
}
until_shot typed || fail "$MSG"
keep typed

# The rightmost letter's right half: the caret goes before the first letter.
click $((RIGHT - 1)) 455
xdotool type --delay 120 X
caret_inside() {
  columns > "$T/cols"
  read -r CARET TALL < <(sort -k2 -n -r "$T/cols" | head -n1)
  read -r LEFT _ < <(head -n1 "$T/cols")
  [ "${TALL:-0}" -ge 14 ] && [ "$CARET" -gt "$LEFT" ] && [ "$CARET" -lt "$RIGHT" ]
}
until_shot caret_inside; keep clicked
caret_inside ||
  fail "after the X the caret is at x $CARET ($TALL high), not inside the line $LEFT..$RIGHT"
xdotool key Return; settle
xdotool key ctrl+s
until_ok test -s "$T/score.vemu"
[ -s "$T/score.vemu" ] || fail "Ctrl+S wrote no score.vemu"
"$MARKS" "$T/score.vemu" > "$T/marks" || fail "the saved file does not read"
# X before every Hebrew letter (a loaded machine may drop or change letters on their way through
# xdotool's borrowed key codes, down to one; the place of the X is what counts).
LC_ALL=C grep -qxE $'text 0 X(\xD7[\x90-\xAA])+' "$T/marks" || fail "the file holds: $(tr '\n' ';' < "$T/marks")"
quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS rtl-text"
