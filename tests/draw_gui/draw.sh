#!/usr/bin/env bash
# Drawing by hand in the real cantelior under Xvfb (1280 × 800, no window manager): P and a 200-point
# drag leave ink on the path; S, a hold and a flick leave a stamp at the press point; Ctrl+Z takes the
# stamp back and keeps the ink; Ctrl+S writes a file that holds the stroke only.
# Usage: draw.sh CANTELIOR VEMU_MARKS (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; MARKS="$2"
source "$(dirname "$0")/../harness/xvfb.sh"

# Two pages (612 × 792), a grey bar on the first; PDFium repairs the missing cross-reference table.
printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >> endobj' \
  '4 0 obj << /Length 30 >> stream' '0.5 g 72 600 468 40 re f' 'endstream endobj' \
  '5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj' \
  'trailer << /Root 1 0 R >>' '%%EOF' > "$T/score.pdf"

start "$T/score.pdf"

red() { count "$1" "$2" "$3" "$4" 'r > 0.7 && g < 0.4 && b < 0.4'; }
dark() { count "$1" "$2" "$3" "$4" 'r < 0.4 && g < 0.4 && b < 0.4'; }
# until_count FN X Y W H MIN: screenshots until FN counts at least MIN; until_none: until it counts none.
until_count() { until_n "$1" "$2" "$3" "$4" "$5" -ge "$6"; }
until_none() { until_n "$1" "$2" "$3" "$4" "$5" -eq 0; }

# The page is shown: white paper under the tool rows, across the middle of the window.
paper() { [ "$(pixel 400 470)" = "255 255 255" ] && [ "$(pixel 600 500)" = "255 255 255" ]; }
until_shot paper
[ "$(pixel 400 470)" = "255 255 255" ] || fail "no white page at (400, 470): $(pixel 400 470)"
[ "$(red 200 400 220 40)" -eq 0 ] || fail "red ink before drawing"

# P, then a 200-point drag from (200, 420) to (400, 420).
xdotool key p; sleep 0.3
move 200 420; xdotool mousedown 1; sleep 0.1
for x in $(seq 210 10 400); do move "$x" 420; done
sleep 0.1; xdotool mouseup 1
until_count red 250 410 100 20 60 || fail "no ink along the path: $N red pixels"
[ "$(red 420 380 200 80)" -eq 0 ] || fail "ink beyond the path's end"
sleep 0.6

# S, a press held 0.6 s at (300, 520), then a flick 40 points right.
xdotool key s; sleep 0.3
move 300 520; xdotool mousedown 1; sleep 0.6
for x in 305 310 320 330 340; do move "$x" 520; done
xdotool mouseup 1
until_count dark 280 500 40 40 8 || fail "no stamp at the press point: $N dark pixels"
[ "$(dark 360 500 60 40)" -eq 0 ] || fail "dark pixels at the flick's end, not the press point"

# Ctrl+Z takes the stamp back; the ink stays.
xdotool key ctrl+z
until_none dark 280 500 40 40 || fail "the stamp is still shown after Ctrl+Z: $N dark pixels"
[ "$(red 250 410 100 20)" -ge 60 ] || fail "the ink went with the undo"

# Ctrl+S writes the file: the stroke alone, on page 1, along the path.
xdotool key ctrl+s
until_ok test -s "$T/score.vemu"
[ -s "$T/score.vemu" ] || fail "Ctrl+S wrote no score.vemu"
"$MARKS" "$T/score.vemu" > "$T/marks" || fail "the saved file does not read"
[ "$(grep -vc '^stroke ' "$T/marks")" = 1 ] && grep -qx 'strokes 1' "$T/marks" || fail "the file holds: $(tr '\n' ';' < "$T/marks")"
read -r _ PAGE NPTS X0 Y0 X1 Y1 < <(grep '^stroke ' "$T/marks")
[ "$PAGE" = 0 ] || fail "stroke on page $PAGE"
[ "$NPTS" -ge 10 ] || fail "stroke of $NPTS points"
# 800 / 612 points to the screen point: the path spans about 200 / 800 of the page width.
awk -v a="$X0" -v b="$X1" -v c="$Y0" -v d="$Y1" 'BEGIN { w = b - a; exit !(w > 0.2 && w < 0.27 && c == d) }' ||
  fail "stroke from ($X0, $Y0) to ($X1, $Y1)"

xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
wait "$PID"; RC=$?; PID=""
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS draw"
