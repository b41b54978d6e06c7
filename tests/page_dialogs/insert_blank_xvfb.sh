#!/usr/bin/env bash
# The blank-pages dialog in the real cantelior under Xvfb: File → Insert Blank Page..., "+" twice,
# "Prepend to beginning", "Insert 3 pages". Then the score has 13 pages, score.bak.pdf holds the old
# bytes and the annotation file the moved marks. Usage: insert_blank_xvfb.sh CANTELIOR VEMU_FIXTURE
# Run inside xvfb-run -a -s "-screen 0 1280x800x24".
set -uo pipefail
APP="$1"; FIXTURE="$2"
export LIBGL_ALWAYS_SOFTWARE=1
T="$(mktemp -d)"; PID=""; trap 'kill "$PID" 2>/dev/null; rm -rf "$T"' EXIT
export HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config"; mkdir -p "$HOME"
unset VEMU_HISTORY_DIR VEMU_TEST_DRIVER VEMU_TEST_HEADLESS
fail() { echo "FAIL: $*"; [ -f "$T/err" ] && sed 's/^/  stderr: /' "$T/err" | tail -20; exit 1; }

# Ten 612 × 792 pages with a grey bar each; PDFium repairs the missing cross-reference table.
{
  echo '%PDF-1.4'
  echo '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj'
  kids=""; for i in $(seq 0 9); do kids="$kids $((3 + i)) 0 R"; done
  echo "2 0 obj << /Type /Pages /Kids [$kids ] /Count 10 >> endobj"
  for i in $(seq 0 9); do
    echo "$((3 + i)) 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 13 0 R >> endobj"
  done
  echo '13 0 obj << /Length 30 >> stream'; echo '0.5 g 72 600 468 40 re f'; echo 'endstream endobj'
  echo 'trailer << /Root 1 0 R >>'; echo '%%EOF'
} > "$T/score.pdf"
cp "$T/score.pdf" "$T/original.pdf"
"$FIXTURE" write "$T/score.vemu" || fail "fixture write"

"$APP" "$T/score.pdf" >"$T/out" 2>"$T/err" &
PID=$!
WIN="$(timeout 20 xdotool search --sync --name '^Cantelior$' | head -n1)" || fail "no window"
[ -n "$WIN" ] || fail "no window"
# The page's grey bar shows once the document is up.
for _ in $(seq 40); do
  import -window root "$T/shot.png"
  [ "$(convert "$T/shot.png" -format '%[fx:int(255*p{400,230}.r)]' info:)" = 128 ] && break; sleep 0.5
done
# Hover a frame before pressing; press and release on separate frames.
click() { xdotool mousemove --window "$WIN" "$1" "$2"; sleep 0.4; xdotool mousedown 1; sleep 0.3; xdotool mouseup 1; sleep 0.6; }
click 27 15            # File
click 60 64            # Insert Blank Page...
click PLUS_X PLUS_Y    # "+"
click PLUS_X PLUS_Y    # "+"
click PREPEND_X PREPEND_Y  # Prepend to beginning
click CONFIRM_X CONFIRM_Y  # Insert 3 pages
for _ in $(seq 40); do
  [ "$(qpdf --show-npages "$T/score.pdf" 2>/dev/null)" = 13 ] && break; sleep 0.5
done
[ "$(qpdf --show-npages "$T/score.pdf")" = 13 ] || fail "pages: $(qpdf --show-npages "$T/score.pdf")"
cmp -s "$T/original.pdf" "$T/score.bak.pdf" || fail "score.bak.pdf is not the old score"
xdotool key --window "$WIN" ctrl+q
for _ in $(seq 50); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
"$FIXTURE" dump "$T/score.vemu" > "$T/marks.json" || fail "the annotation file does not read"
moved=$(grep -o '"page_index":3' "$T/marks.json" | wc -l)
left=$(grep -o '"page_index":0' "$T/marks.json" | wc -l)
[ "$moved" -eq 22 ] && [ "$left" -eq 0 ] || fail "marks: $moved on page 4, $left on page 1"
echo PASS
