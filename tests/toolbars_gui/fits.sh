#!/usr/bin/env bash
# The real cantelior under Xvfb: the toolbox's zoom buttons are 10.5-point buttons on the same
# centre line as Undo, Redo and Close (their fills read from the screenshot of a 1,280-point
# window), and a long failure toast stays inside the default 800 × 600 window. With SHOTS set, the screenshots are kept there.
# Usage: fits.sh CANTELIOR BAR_LAYOUT (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"
source "$(dirname "$0")/../harness/xvfb.sh"
keep() { [ -n "${SHOTS:-}" ] && cp "$T/shot.png" "$SHOTS/$1.png"; return 0; }

"$LAYOUT" "$T/score.pdf" 0 > /dev/null || fail "bar_layout failed"
# buttons: the filled buttons (#3C3C3C) of the toolbox, left to right, one "X0 X1 TOP BOTTOM" line
# each (a column's first and last filled row; a button's run of columns takes the extremes).
buttons() {
  convert "$T/shot.png" -crop 1280x44+0+0 +repage txt:- |
    awk -F'[,: ]+' '/#3C3C3C/ { x = $1 + 0; y = $2 + 0; if (!(x in lo) || y < lo[x]) lo[x] = y; if (!(x in hi) || y > hi[x]) hi[x] = y }
      END { run = 0
            for (x = 0; x <= 1280; x++) {
              if (x in lo) { if (!run) { run = 1; x0 = x; t = lo[x]; b = hi[x] } if (lo[x] < t) t = lo[x]; if (hi[x] > b) b = hi[x] }
              else if (run) { run = 0; if (x - x0 > 6) print x0, x - 1, t, b } } }'
}
toolbox() { count "$1" "$2" "$3" "$4" 'abs(r*255-34) < 1.5 && abs(g*255-30) < 1.5 && abs(b*255-26) < 1.5'; }

# First, with no score open before: a text file named .pdf. Its load fails, the home screen comes
# back and the failure toast, which names the file and so is wider than half the window, must fit
# inside it.
NOTES="$T/programme notes for the winter concert, second half.pdf"
echo "not a score" > "$NOTES"
WHITE='r > 0.9 && g > 0.9 && b > 0.9'
if [ -x "$PROBE_TOOL" ]; then
  # The toast lasts three seconds: one probe process shoots every 100 ms from before the start (a
  # shot and a count a process each can miss it on a loaded machine). A line a shot: the band's
  # white pixels in 200 columns of 4 pixels.
  "$PROBE_TOOL" watch 100 $((WAIT * 1000)) 0 180 800 120 200 1 "$WHITE" > "$T/watch" 2>"$T/watch.err" &
  WATCH=$!
  until_ok test -s "$T/watch" || fail "no shots: $(cat "$T/watch.err")"
  start "$NOTES"
  # The first shot with the toast: its white pixels in all, at the left edge (8 pixels), at the
  # right edge (12) and in the left half.
  toast_seen() {
    read -r ALL LEFT RIGHT HALF < <(awk '{ a = l = r = h = 0
        for (k = 0; k < 200; ++k) { n = $(2 + k); a += n; if (k < 2) l += n; if (k >= 197) r += n; if (k < 100) h += n }
        if (a >= 300) { print a, l, r, h; exit } }' "$T/watch")
  }
  until_ok toast_seen; kill "$WATCH" 2>/dev/null; wait "$WATCH" 2>/dev/null
  [ -n "${ALL:-}" ] || fail "no toast: at most $(awk '{ a = 0; for (k = 2; k <= NF; ++k) a += $k; if (a > m) m = a } END { print m + 0 }' "$T/watch") white pixels"
else
  start "$NOTES"
  white() { count "$1" "$2" "$3" "$4" "$WHITE"; }
  until_n white 0 180 800 120 -ge 300 || fail "no toast: $N white pixels"
  keep toast
  LEFT="$(white 0 180 8 120)" RIGHT="$(white 788 180 12 120)" HALF="$(white 0 180 400 120)"
fi
[ "$LEFT" -eq 0 ] || fail "the toast runs off the left edge"
[ "$RIGHT" -eq 0 ] || fail "the toast runs off the right edge"
[ "$HALF" -ge 100 ] || fail "the long toast did not move left"
quit
[ "$RC" = 0 ] || fail "exit code $RC"

# At 1,280 points the whole toolbox stands on one line.
start "$T/score.pdf"
xdotool windowsize --sync "$WIN" 1280 700 2>/dev/null || xdotool windowsize "$WIN" 1280 700
move 600 500
until_n toolbox 0 0 1280 40 -ge 30000 || fail "no toolbox across 1280 points: $N pixels"
# Undo, Redo, Zoom Out, Zoom In, the gear and Close.
six_buttons() { buttons > "$T/buttons"; [ "$(wc -l < "$T/buttons")" -eq 6 ]; }
until_shot six_buttons; keep toolbox
[ "$(wc -l < "$T/buttons")" -eq 6 ] || fail "filled buttons: $(tr '\n' ';' < "$T/buttons")"
read -r _ _ UT UB < <(sed -n 1p "$T/buttons")
for n in 2 3 4 6; do
  read -r X0 _ BT BB < <(sed -n ${n}p "$T/buttons")
  D=$(( (BT + BB) - (UT + UB) )); D=${D#-}
  [ "$D" -le 2 ] || fail "the button at x $X0 (rows $BT-$BB) is off Undo's centre line ($UT-$UB)"
done
for n in 3 4; do
  read -r X0 _ BT BB < <(sed -n ${n}p "$T/buttons")
  H=$((BB - BT + 1))
  [ "$H" -ge 17 ] && [ "$H" -le 20 ] || fail "the zoom button at x $X0 is $H pixels high, not a 10.5-point button"
done
quit

[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS fits"
