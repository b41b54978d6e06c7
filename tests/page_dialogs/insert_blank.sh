#!/usr/bin/env bash
# Blank pages put in front of an annotated score by hand, in the real cantelior under Xvfb (1280 × 800,
# no window manager): File, "Insert Blank Page...", "+" twice, "Prepend to beginning", "Insert 3 pages".
# The score then has 13 pages, score.bak.pdf holds its old bytes, and every mark of score.vemu moved
# three pages on, and the page being read stays in view. Usage: insert_blank.sh CANTELIOR VEMU_FIXTURE (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; FIXTURE="$2"
source "$(dirname "$0")/../harness/xvfb.sh"

# Ten pages (612 × 792), a grey bar on the first; PDFium repairs the missing cross-reference table.
{
  echo '%PDF-1.4'
  echo '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj'
  kids=""; for i in $(seq 0 9); do kids="$kids $((10 + i)) 0 R"; done
  echo "2 0 obj << /Type /Pages /Kids [$kids ] /Count 10 >> endobj"
  echo '3 0 obj << /Length 30 >> stream'; echo '0.5 g 72 600 468 40 re f'; echo 'endstream endobj'
  echo '10 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R >> endobj'
  for i in $(seq 1 9); do echo "$((10 + i)) 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj"; done
  echo 'trailer << /Root 1 0 R >>'; echo '%%EOF'
} > "$T/score.pdf"
cp "$T/score.pdf" "$T/old.pdf"
[ "$(qpdf --show-npages "$T/score.pdf" 2>/dev/null)" = 10 ] || fail "the fixture does not have 10 pages"
# One mark of each kind on the first page.
"$FIXTURE" write "$T/score.vemu" || fail "fixture write"
"$FIXTURE" dump "$T/score.vemu" > "$T/before.json" || fail "fixture dump"
KINDS="$(grep -o '"page_index":0' "$T/before.json" | wc -l)"
[ "$KINDS" -ge 20 ] || fail "the fixture holds $KINDS marks"

start "$T/score.pdf"

white() { count "$1" "$2" "$3" "$4" 'r > 0.98 && g > 0.98 && b > 0.98'; }
# until_count FN X Y W H MIN: screenshots until FN counts at least MIN.
until_count() { until_n "$1" "$2" "$3" "$4" "$5" -ge "$6"; }

# The score is shown: white paper across the middle of the 800 × 600 window.
until_count white 300 440 200 40 7000 || fail "no white page: $N white pixels"

# File, then its third entry (the menu row starts at the window's top left; entries are 15 high).
click 15 10
click 60 64
# The dialog (centred in the window, so its controls do not follow the tool rows): its page field
# reads 1 and the whole window behind it is shaded.
until_n white 300 440 200 40 -lt 100
[ "$(white 300 440 200 40)" -lt 100 ] || fail "no dialog over the page after Insert Blank Page..."

# "+" twice, "Prepend to beginning", then the confirm button (its label follows the count).
click 355 138; click 355 138
click 349 349
click 562 583

# The page being read stays in view (its grey bar, now page 4, below the rows and the options
# bar); above it, at the top of the score, is a blank page in the dialog's paper colour #1A1613.
grey() { count "$1" "$2" "$3" "$4" 'abs(r - 0.5) < 0.02 && abs(g - 0.5) < 0.02 && abs(b - 0.5) < 0.02'; }
until_count grey 300 390 200 30 5000 || fail "the page being read left the view: $N grey pixels"
xdotool key --window "$WIN" --repeat 20 --delay 20 Page_Up
paper() { count "$1" "$2" "$3" "$4" 'abs(r - 26/255) < 0.02 && abs(g - 22/255) < 0.02 && abs(b - 19/255) < 0.02'; }
until_count paper 300 420 200 40 7000 || fail "no blank #1A1613 page at the top: $N such pixels"
spliced() { [ -s "$T/score.bak.pdf" ] && [ "$(qpdf --show-npages "$T/score.pdf" 2>/dev/null)" = 13 ]; }
until_ok spliced
[ "$(qpdf --show-npages "$T/score.pdf" 2>/dev/null)" = 13 ] || fail "score.pdf has $(qpdf --show-npages "$T/score.pdf" 2>&1) pages"
qpdf --check "$T/score.pdf" >/dev/null 2>&1 || fail "qpdf --check: $(qpdf --check "$T/score.pdf" 2>&1 | head -3)"
cmp -s "$T/old.pdf" "$T/score.bak.pdf" || fail "score.bak.pdf does not hold the old bytes"
"$FIXTURE" dump "$T/score.vemu" > "$T/after.json" || fail "the saved file does not read"
[ "$(grep -o '"page_index":3' "$T/after.json" | wc -l)" = "$KINDS" ] && ! grep -q '"page_index":[^3]' "$T/after.json" ||
  fail "the marks did not move three pages: $(grep -o '"page_index":[0-9]*' "$T/after.json" | sort | uniq -c | tr '\n' ' ')"
# Nothing else changed in the marks.
sed 's/"page_index":3/"page_index":0/g' "$T/after.json" | cmp -s - "$T/before.json" ||
  fail "records changed beyond their pages: $(sed 's/"page_index":3/"page_index":0/g' "$T/after.json" | diff - "$T/before.json" | head -c 400)"

quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS insert-blank"
