#!/usr/bin/env bash
# The real cantelior under Xvfb (1280 × 800, no window manager), driven with xdotool; screenshots are read
# at chosen pixels, never compared with golden images. Usage: smoke.sh CANTELIOR CASE
# Run inside xvfb-run -a -s "-screen 0 1280x800x24".
APP="$1"; CASE="$2"; FIXTURE="${3:-}"
source "$(dirname "$0")/../harness/xvfb.sh"

# A one-page PDF (612 × 792) with a grey bar; PDFium repairs the missing cross-reference table.
make_pdf() {
  printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
    '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
    '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >> endobj' \
    '4 0 obj << /Length 30 >> stream' '0.5 g 72 600 468 40 re f' 'endstream endobj' 'trailer << /Root 1 0 R >>' '%%EOF' > "$1"
}

# pixel X Y -> "R G B"
# Under load the first frames can be late: screenshots are retaken for up to 20 s until the check holds.
expect_pixel() {
  local got
  pixel_is() { got="$(pixel "$1" "$2")"; [ "$got" = "$3" ]; }
  until_shot pixel_is "$1" "$2" "$3" || fail "pixel ($1,$2) is '$got', expected '$3' ($4)"
}
# until_bright X Y W H MIN: a region whose brightest pixel reaches MIN.
until_bright() {
  bright() { B="$(brightest "$1" "$2" "$3" "$4")"; [ "$B" -ge "$5" ]; }
  until_shot bright "$@"
}
# The brightest channel sum in a region X Y W H.
brightest() { convert "$T/shot.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray -format '%[fx:int(255*maxima)]' info:; }
check_launch_lines() {
  until_file_has 'GUI application state initialized' "$T/out"
  [ "$(sed -n 1p "$T/out")" = "[ZorvyVemu] Launching Desktop App window with OpenGL backend..." ] || fail "first stdout line"
  grep -qx '\[ZorvyVemu\] GUI application state initialized. Rendering window...' "$T/out" || fail "second stdout line"
  [ "$(grep -n 'GUI application state initialized' "$T/out" | cut -d: -f1)" -gt 1 ] || fail "stdout lines out of order"
}

case "$CASE" in
  home)
    start
    check_launch_lines
    expect_pixel 14 560 "32 28 24" "home panel #201C18"
    quit; [ "$RC" = 0 ] || fail "exit code $RC"
    ;;
  document)
    make_pdf "$T/score.pdf"
    start "$T/score.pdf"
    # Zoom 800 / 612: the page fills the width and starts below the tool rows and the options bar
    # (about 183 high at 800 wide, the toolbox on two lines), so its grey bar lies at about 382 … 433,
    # the page right below.
    expect_pixel 400 405 "128 128 128" "the page's grey bar"
    expect_pixel 400 470 "255 255 255" "the page under the bar"
    expect_pixel 400 192 "255 255 255" "the page's top, below the rows"
    xdotool key --window "$WIN" F11
    full() { read -r _ G < <(xdotool getwindowgeometry "$WIN" | grep Geometry); [ "$G" = "1280x800" ]; }
    until_ok full
    [ "$G" = "1280x800" ] || fail "F11: window geometry $G"
    expect_pixel 1100 400 "20 18 16" "board fill across the full screen"
    quit; [ "$RC" = 0 ] || fail "exit code $RC"
    ;;
  failed-open)
    head -c 4000 /dev/urandom > "$T/noise.pdf"
    start "$T/noise.pdf"
    # The toast's frame starts at the screen centre less 100 up (400, 200); its text is white.
    until_bright 400 200 300 40 200 || fail "no bright toast near (400, 200): brightest $B"
    # The home screen's left margin, beside its cards, stays dark.
    B0="$(brightest 4 200 24 300)"
    [ "$B0" -lt 100 ] || fail "bright pixels outside the toast: $B0"
    quit; [ "$RC" = 0 ] || fail "exit code $RC"
    ;;
  save-quit)
    make_pdf "$T/score.pdf"
    start "$T/score.pdf"
    expect_pixel 400 405 "128 128 128" "the page's grey bar"
    xdotool key --window "$WIN" ctrl+s
    until_ok test -s "$T/score.vemu"
    [ -s "$T/score.vemu" ] || fail "Ctrl+S wrote no score.vemu"
    quit; [ "$RC" = 0 ] || fail "exit code $RC"
    H="$HOME/.config/zorvyvemu/history.json"
    [ -f "$H" ] || fail "no user state at $H"
    grep -q "$T/score.pdf" "$H" || fail "the user state does not hold the document"
    grep -q '"zoom_factor": 1.30' "$H" || fail "the user state holds no width-based zoom (800 / 612)"
    ;;
  marks-round-trip)
    # One mark of each kind beside the PDF; Ctrl+S then Ctrl+Q keep every record.
    make_pdf "$T/score.pdf"
    "$FIXTURE" write "$T/score.vemu" || fail "fixture write"
    "$FIXTURE" dump "$T/score.vemu" > "$T/before.json" || fail "fixture dump"
    start "$T/score.pdf"
    expect_pixel 400 405 "128 128 128" "the page's grey bar"
    xdotool key --window "$WIN" ctrl+s
    until_file_has '^Successfully saved annotations to' "$T/out" || fail "Ctrl+S saved nothing"
    quit; [ "$RC" = 0 ] || fail "exit code $RC"
    "$FIXTURE" dump "$T/score.vemu" > "$T/after.json" || fail "the saved file does not read"
    cmp -s "$T/before.json" "$T/after.json" || fail "records changed: $(diff "$T/before.json" "$T/after.json" | head -c 400)"
    ;;
  blend)
    # APP is the blending probe: straight alpha, c·a + b·(1 − a) per channel.
    start
    expect_pixel 50 50 "255 127 127" "red at alpha 128 over white"
    expect_pixel 350 50 "0 0 64" "blue at alpha 64 over black"
    expect_pixel 350 150 "200 100 50" "opaque"
    ;;
  *) fail "unknown case $CASE" ;;
esac
echo "PASS $CASE"
