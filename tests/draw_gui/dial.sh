#!/usr/bin/env bash
# A dial placing a mark in the real cantelior under Xvfb (1280 × 800, no window manager): M and a
# click open the notation dial at the click; a click 60 points above picks its first symbol,
# which lands as a stamp where the dial was opened; Ctrl+S writes a file that holds that stamp.
# Usage: dial.sh CANTELIOR VEMU_MARKS [SHOTS_DIR] (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; MARKS="$2"; SHOTS="${3:-}"
source "$(dirname "$0")/../harness/xvfb.sh"

# Two blank pages (612 × 792); PDFium repairs the missing cross-reference table.
printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj' \
  '4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj' \
  'trailer << /Root 1 0 R >>' '%%EOF' > "$T/score.pdf"

start "$T/score.pdf"

# shot [NAME]: the screenshot, kept as NAME.png in SHOTS_DIR when given.
SHOT_NAME=shot
shot() { grab || fail "screenshot failed"; [ -n "$SHOTS" ] && cp "$T/shot.png" "$SHOTS/${1:-$SHOT_NAME}.png"; return 0; }
dark() { count "$1" "$2" "$3" "$4" 'r < 0.4 && g < 0.4 && b < 0.4'; }
click() { move "$1" "$2"; xdotool mousedown 1; sleep 0.08; xdotool mouseup 1; sleep 0.1; }

# The page is shown: white paper under the tool rows.
paper() { [ "$(pixel 500 450)" = "255 255 255" ] && [ "$(pixel 650 300)" = "255 255 255" ]; }
SHOT_NAME=page; until_shot paper
[ "$(pixel 500 450)" = "255 255 255" ] || fail "no white page at (500, 450): $(pixel 500 450)"
[ "$(dark 470 420 60 60)" -eq 0 ] || fail "dark pixels before the dial opened"

# M and a click at (500, 450): the dial's dark disc stands around the click.
xdotool key m; sleep 0.3
click 500 450
SHOT_NAME=dial; until_n dark 440 390 120 120 -ge 4000
[ "$N" -ge 4000 ] || fail "no dial around the click: $N dark pixels"

# A click 60 points above the centre picks the first symbol; the dial goes, the stamp stays.
click 500 390
SHOT_NAME=stamp; until_n dark 440 390 120 120 -lt 1500
[ "$N" -lt 1500 ] || fail "the dial is still shown: $N dark pixels"
[ "$(dark 480 430 40 40)" -ge 8 ] || fail "no stamp at the dial's centre: $(dark 480 430 40 40) dark pixels"
[ "$(dark 480 370 40 40)" -eq 0 ] || fail "dark pixels at the picking click, not the dial's centre"

# Ctrl+S writes the file: the notation stamp alone, on page 1, where the dial was opened.
xdotool key ctrl+s
until_ok test -s "$T/score.vemu"
[ -s "$T/score.vemu" ] || fail "Ctrl+S wrote no score.vemu"
"$MARKS" "$T/score.vemu" > "$T/marks" || fail "the saved file does not read"
[ "$(grep -vc '^notation ' "$T/marks")" = 1 ] && grep -qx 'notation_stamps 1' "$T/marks" || fail "the file holds: $(tr '\n' ';' < "$T/marks")"
read -r _ PAGE SYMBOL X Y < <(grep '^notation ' "$T/marks")
[ "$PAGE" = 0 ] && [ "$SYMBOL" = 0 ] || fail "notation stamp $SYMBOL on page $PAGE"
echo "stamp at ($X, $Y)"

xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
wait "$PID"; RC=$?; PID=""
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS dial"
