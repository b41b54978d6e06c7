#!/usr/bin/env bash
# The board in the real cantelior under Xvfb (1280 × 800, no window manager), driven with xdotool;
# screenshots taken with import and read by the probe (stb_image).
# Usage: board_gui.sh CANTELIOR PROBE CASE [MARKS_FIXTURE [BIG_SCORE_FIXTURE]]
APP="$1"; PROBE="$2"; CASE="$3"; FIXTURE="${4:-}"; BIG_FIXTURE="${5:-}"
source "$(dirname "$0")/../harness/xvfb.sh"
fail() { echo "FAIL: $*"; [ -f "$T/err" ] && sed 's/^/  stderr: /' "$T/err" | tail -20; exit 1; }

# A PDF of N pages (612 × 792): black 40-pt squares in the four corners and a black band 40 pt
# high, BAND pt from the top (300 unless given). PDFium rebuilds the missing cross-reference table.
make_pdf() {
  local out="$1" n="$2" band="${3:-300}" i kids="" c
  c="0 g 0 752 40 40 re f 572 752 40 40 re f 0 0 40 40 re f 572 0 40 40 re f 72 $((752 - band)) 468 40 re f"
  for ((i = 0; i < n; i++)); do kids+="$((i + 4)) 0 R "; done
  {
    printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj'
    printf '2 0 obj << /Type /Pages /Kids [%s] /Count %d >> endobj\n' "$kids" "$n"
    printf '3 0 obj << /Length %d >> stream\n%s\nendstream endobj\n' "${#c}" "$c"
    for ((i = 0; i < n; i++)); do
      printf '%d 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R >> endobj\n' "$((i + 4))"
    done
    printf '%s\n' 'trailer << /Root 1 0 R >>' '%%EOF'
  } > "$out"
}

start() {
  "$APP" "$@" >"$T/out" 2>"$T/err" &
  PID=$!
  WIN="$(timeout "$WAIT" xdotool search --sync --name '^Cantelior$' | head -n1)" || fail "no window titled Cantelior"
  [ -n "$WIN" ] || fail "no window titled Cantelior"
  xdotool windowfocus --sync "$WIN" 2>/dev/null || true
  sleep 2
}
# The window at 1280 × 800; pointer moves give the frames that settle the bars' new height.
grow() {
  xdotool windowsize --sync "$WIN" 1280 800 2>/dev/null; sleep 0.5
  xdotool mousemove --window "$WIN" 5 790; sleep 0.3; xdotool mousemove --window "$WIN" 6 790; sleep 1
}
shot() { import -window "$WIN" "$T/shot.png" || fail "screenshot failed"; }
probe() { "$PROBE" "$T/shot.png" "$@"; }
# until_side_above N: screenshots until the top-left corner square is wider than N
# pixels; X Y S are its corner and side.
until_side_above() {
  _side_above() { read -r X Y S < <(probe side) && [ "$S" -gt "$1" ]; }
  until_shot _side_above "$1"
}
# to_left_edge: the board scrolled back to the first page's top-left corner (a zoom keeps the
# view's centre, so after a big one that corner is off screen).
to_left_edge() {
  xdotool mousemove --window "$WIN" 400 400
  xdotool click --repeat 40 --delay 5 4
  xdotool click --repeat 60 --delay 5 6
}
# wait_idle: until no CPU time is used for 3 s (at most 240 s): the pages are rendered.
wait_idle() {
  local last=-1 still=0 now
  for _ in $(seq 240); do
    kill -0 "$PID" 2>/dev/null || return 1
    now="$(cpu_ticks)"
    if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
    [ "$still" -ge 3 ] && return 0
    last="$now"; sleep 1
  done
  return 1
}
rss_peak_kib() { awk '/^VmHWM:/ {print $2}' "/proc/$PID/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$PID/stat"; }
quit() {
  xdotool windowfocus --sync "$WIN" 2>/dev/null; xdotool key --window "$WIN" ctrl+q
  for _ in $(seq 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
  wait "$PID"; RC=$?; PID=""
}

# rgb_near NAME X Y R G B TOL: the screenshot's pixel at (X, Y) is within TOL of (R, G, B); if not, MSG says so.
rgb_near() {
  local got; got="$(probe pixel "$2" "$3")" || { MSG="$1: ($2, $3) is off the screen"; return 1; }
  read -r r g b <<<"$got"
  for pair in "$r $4" "$g $5" "$b $6"; do
    read -r have want <<<"$pair"
    [ $((have - want)) -ge "-$7" ] && [ $((have - want)) -le "$7" ] || { MSG="$1 at ($2, $3): $got, expected $4 $5 $6"; return 1; }
  done
}

case "$CASE" in
  marks)
    make_pdf "$T/score.pdf" 3
    "$FIXTURE" "$T/score.vemu" || fail "fixture"
    start "$T/score.pdf"
    grow
    # marks_shown: every mark in its colour at its place on one screenshot; MSG says what is not.
    marks_shown() {
      read -r X Y PW < <(probe square) || { MSG="no corner square on screen"; return 1; }
      # Page fractions to screen pixels at the opening zoom (the page is 612 pt wide).
      Z="$(awk -v w="$PW" 'BEGIN { print w / 612 }')"
      px() { awk -v o="$X" -v f="$1" -v z="$Z" 'BEGIN { printf "%d", o + f * 612 * z + 0.5 }'; }
      py() { awk -v o="$Y" -v f="$1" -v z="$Z" 'BEGIN { printf "%d", o + f * 792 * z + 0.5 }'; }
      add() { awk -v a="$1" -v b="$2" -v z="$Z" 'BEGIN { printf "%d", a + b * z + 0.5 }'; }
      rgb_near "stroke centre" "$(px 0.2)" "$(py 0.1)" 0 0 255 40 &&
      rgb_near "highlighter over white" "$(px 0.5)" "$(py 0.33)" 255 255 127 8 &&
      rgb_near "highlighter over the band" "$(px 0.5)" "$(py 0.404)" 128 128 0 8 &&
      # The comment pin's body (right of its text lines) lies over the highlighter.
      rgb_near "comment pin body" "$(( $(px 0.8) + 10 ))" "$(( $(py 0.2) + 3 ))" 248 192 40 8 &&
      rgb_near "audio disc" "$(( $(px 0.2) - 6 ))" "$(( $(py 0.47) + 6 ))" 225 42 58 8 &&
      # The nut: the thick top line of a starting-fret-1 diagram, 0.19 of its size below its corner.
      rgb_near "fretboard nut" "$(add "$(px 0.6)" 30)" "$(add "$(py 0.45)" 11.4)" 0 128 0 40 || return 1
      N="$(probe count "$(add "$(px 0.35)" -25)" "$(add "$(py 0.5)" -25)" "$(add "$(px 0.35)" 25)" "$(add "$(py 0.5)" 25)" 128 0 128 40)"
      [ "$N" -ge 30 ] || { MSG="only $N pixels of ink in the pedal glyph's box"; return 1; }
    }
    until_shot marks_shown || fail "$MSG"
    [ -n "${BOARD_GUI_SHOT:-}" ] && cp "$T/shot.png" "$BOARD_GUI_SHOT"
    echo "page at ($X, $Y), zoom $Z"
    quit; [ "$RC" = 0 ] || fail "exit code $RC"
    ;;
  page-down)
    # The band low on the page, so it is on screen before and after the move.
    make_pdf "$T/score.pdf" 3 450
    start "$T/score.pdf"
    grow
    # page_placed: the page centred in the board (the window less its 10-point scroll bar), its
    # band where 450 pt down puts it; MSG says what is not.
    read -r W _ < <(xdotool getwindowgeometry "$WIN" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
    page_placed() {
      read -r X Y PW < <(probe square) || { MSG="no corner square on screen"; return 1; }
      H="$(probe visible)"
      [ "$H" -gt 100 ] || { MSG="board height $H"; return 1; }
      EXPECT_X=$(( (W - 10 - PW) / 2 ))
      [ $((X - EXPECT_X)) -ge -3 ] && [ $((X - EXPECT_X)) -le 3 ] || { MSG="page left edge at $X, expected $EXPECT_X"; return 1; }
      B0="$(probe band)" || { MSG="no band"; return 1; }
      WANT_BAND=$(awk -v y="$Y" -v w="$PW" 'BEGIN { printf "%d", y + 450 * w / 612 + 0.5 }')
      [ $((B0 - WANT_BAND)) -ge -2 ] && [ $((B0 - WANT_BAND)) -le 2 ] || { MSG="band at $B0, expected $WANT_BAND"; return 1; }
    }
    until_shot page_placed || fail "$MSG"
    xdotool key --window "$WIN" Next
    # The band moved, and stands still between two screenshots.
    B1=""
    band_moved() { local last="$B1"; B1="$(probe band)" || B1=""; [ -n "$B1" ] && [ "$B1" != "$B0" ] && [ "$B1" = "$last" ]; }
    until_shot band_moved || fail "no band after Page Down, or it did not stop: ${B1:-none}"
    MOVED=$((B0 - B1))
    WANT=$(awk -v h="$H" 'BEGIN { printf "%d", 0.85 * h + 0.5 }')
    [ $((MOVED - WANT)) -ge -2 ] && [ $((MOVED - WANT)) -le 2 ] || fail "Page Down moved the page by $MOVED, expected $WANT (0.85 × $H)"
    quit; [ "$RC" = 0 ] || fail "exit code $RC"
    ;;
  big-score)
    make_pdf "$T/score.pdf" 200
    start "$T/score.pdf"
    until_side_above 0 || fail "no page on screen"
    for _ in $(seq 10); do xdotool key --window "$WIN" ctrl+equal; done
    to_left_edge
    # The zoom the board shows: the 40-pt corner square 200 px wide at zoom 5.
    until_side_above 195 || fail "the zoom did not reach 5 on screen: square side $S"
    wait_idle || fail "cantelior did not settle"
    PEAK="$(rss_peak_kib)"
    echo "peak resident: $PEAK KiB"
    LIMIT=$(( 2 * 1024 * 1024 ))  # the 1 GiB budget + 1 GiB
    [ "$PEAK" -lt "$LIMIT" ] || fail "peak resident $PEAK KiB is not under $LIMIT KiB"
    quit; [ "$RC" = 0 ] || fail "exit code $RC"
    grep -Eq '"zoom_factor": ?5(\.0)?[,}]' "$HOME/.config/zorvyvemu/history.json" || fail "the zoom did not reach 5: $(grep -o '"zoom_factor":[^,}]*' "$HOME/.config/zorvyvemu/history.json")"
    ;;
  thousand-pages)
    "$BIG_FIXTURE" "$T/score.pdf" 1000 || fail "fixture"
    start "$T/score.pdf"
    # The first page painted: its corner square, and its number in the cells beside it.
    until_side_above 0 || fail "no page on screen"
    [ "$(probe bits "$X" "$Y" "$(awk -v s="$S" 'BEGIN { print s / 40 }')")" = 0 ] || fail "not the first page at the top"
    # Ten presses without a pause: every one is a zoom step (1.2^10 passes the limit of 5).
    for _ in $(seq 10); do xdotool key --window "$WIN" ctrl+equal; done
    to_left_edge
    until_side_above 195 || fail "the zoom did not reach 5 on screen: square side $S"
    # Page 500 by 499 presses of Ctrl+Right: none may be lost.
    xdotool key --window "$WIN" --repeat 499 --delay 2 ctrl+Right
    page_500() { N=""; if read -r X Y < <(probe page); then N="$(probe bits "$X" "$Y" 5)"; fi; [ "$N" = 499 ]; }
    until_shot page_500
    [ "$N" = 499 ] || fail "page 500 is not at the top (cells read ${N:-nothing})"
    quit; [ "$RC" = 0 ] || fail "exit code $RC"
    ;;
  *) fail "unknown case $CASE" ;;
esac
echo "PASS $CASE"
