#!/usr/bin/env bash
# A follower joining a presenter already at 299 %, two real cantelior apps on the loopback relay:
# from the follower's start its screen is read every 100 ms, the page's view cut into 4 × 3 cells.
# Once its page shows notes (its first image, soft or sharp), no shot until the page is sharp (as
# many dark line cores as the presenter's, within 30 %), nor for a second and a half after, has a
# blank cell: paper with no line in it, where lines run down the whole page. Notes and line cores
# are counted in the view's left half: toasts show right of the middle.
# Usage: join_zoomed.sh CANTELIOR SCREEN_PROBE WIDTHxHEIGHT [SHOTS_DIR] (both windows at that size;
# with SHOTS_DIR, every shot is kept there).
APP="$1"; PROBE="$2"; W="${3%x*}"; H="${3#*x}"; SHOTS="${4:-}"
# Lines down the whole page, so the view shows them wherever the zoom leaves it.
LINES_TO=20
source "$(dirname "$0")/two_apps.sh"

# The page below the bars, left of the scroll bar; at 299 % the page covers it from side to side.
RX=30; RY=200; RW=$((W - 60)); RH=$((H - 330)); AREA=$((RW * RH)); COLS=4; ROWS=3
LUMA='(0.2126*r + 0.7152*g + 0.0722*b)'
WHITE='r > 0.98 && g > 0.98 && b > 0.98'
DARK="$LUMA < 0.15"
INK="$LUMA < 0.8"  # a line, sharp or blurred
dark_now() { on "$1" "$PROBE" shot "$T/d.png" && on "$1" "$PROBE" count "$T/d.png" "$RX" "$RY" $((RW / 2)) "$RH" "$DARK"; }

host_presents
# The presenter at 1.2^6 (299 %), sharp.
on "$DA" xdotool key --window "$WIN_anna" ctrl+0
for _ in 1 2 3 4 5 6; do on "$DA" xdotool key --window "$WIN_anna" ctrl+equal; sleep 0.15; done
presenter_sharp() { local last="$WANT"; WANT="$(dark_now "$DA")"; [ "$WANT" -ge 500 ] && [ "$WANT" = "$last" ]; }
until_ok presenter_sharp
[ "$WANT" -ge 500 ] || fail "the presenter's page shows $WANT dark pixels"

# The follower's screen from before its start: "T WHITE DARK INK" a cell, a shot.
[ -n "$SHOTS" ] && export SHOTS_DIR="$SHOTS"
on "$DB" "$PROBE" watch 100 $((WAIT * 1000)) "$RX" "$RY" "$RW" "$RH" "$COLS" "$ROWS" "$WHITE" "$DARK" "$INK" \
  > "$T/watch" 2>"$T/watch.err" &
WATCH=$!; PIDS+=("$WATCH")
until_ok test -s "$T/watch" || fail "no shots of the follower's screen"
start_follower

# Per shot: paper shown (a quarter of the view white), sharp (dark cores as the presenter's), its
# blank cells (98 % paper) and notes shown (ink on a fiftieth of the left half; with paper, its first image).
CELLS=$((COLS * ROWS))
judge() {
  awk -v area="$AREA" -v want="$WANT" -v cells="$CELLS" -v cols="$COLS" '{
    white = dark = ink = blank = 0
    for (k = 0; k < cells; ++k) {
      w = $(2 + 3 * k); white += w
      if (k % cols < cols / 2) { dark += $(3 + 3 * k); ink += $(4 + 3 * k) }
      if (w * 100 >= 98 * area / cells) ++blank
    }
    print $1, (white >= area / 4), (dark * 10 >= want * 7), blank, (ink * 100 >= area)
  }' "$T/watch"
}
# Sharp, and held for 1.5 s of shots.
sharp_held() {
  judge | awk '$2 && $3 { if (since == "") since = $1; if ($1 - since >= 1500) ok = 1; next } { since = "" }
    END { exit ok ? 0 : 1 }'
}
until_ok sharp_held || fail "the follower's page never turned sharp and stayed: $(judge | tail -n 5 | tr '\n' ' ')"
kill "$WATCH" 2>/dev/null; wait "$WATCH" 2>/dev/null

judge | awk '
  $2 && paper == "" { paper = $1 }
  $2 && $5 && first == "" { first = $1 }
  first != "" && $4 > 0 { print "blank cells (" $4 ") at " ($1 - first) " ms after the first image"; bad = 1 }
  first != "" && sharp == "" && $2 && $3 { sharp = $1 - first }
  NR > 1 && $1 - last > gap { gap = $1 - last } { last = $1 }
  END { printf "paper at %d ms, first image %d ms after it, sharp %d ms after that, %d shots, longest gap %d ms\n",
               paper, first - paper, sharp, NR, gap; exit bad }
' > "$T/verdict"
RESULT=$?
cat "$T/verdict"
[ "$RESULT" = 0 ] || fail "a blank page between the follower's first image and its sharp one"
echo "PASS join-zoomed ${W}x${H}"
