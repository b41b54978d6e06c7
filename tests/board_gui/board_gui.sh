#!/usr/bin/env bash
# The board in the real cantelior under Xvfb (1280 × 800, no window manager), driven with xdotool;
# screenshots taken with import and read by the probe (stb_image). Usage: board_gui.sh CANTELIOR PROBE CASE
set -uo pipefail
APP="$1"; PROBE="$2"; CASE="$3"
export LIBGL_ALWAYS_SOFTWARE=1
T="$(mktemp -d)"; PID=""
trap '[ -n "$PID" ] && kill "$PID" 2>/dev/null; rm -rf "$T"' EXIT
export HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config"; mkdir -p "$HOME"
unset VEMU_HISTORY_DIR VEMU_TEST_DRIVER VEMU_TEST_HEADLESS
fail() { echo "FAIL: $*"; [ -f "$T/err" ] && sed 's/^/  stderr: /' "$T/err" | tail -20; exit 1; }

# A PDF of N pages (612 × 792): black 40-pt squares in the four corners and a black band 40 pt
# high, 300 pt from the top. PDFium rebuilds the missing cross-reference table.
make_pdf() {
  local out="$1" n="$2" i kids="" c='0 g 0 752 40 40 re f 572 752 40 40 re f 0 0 40 40 re f 572 0 40 40 re f 72 452 468 40 re f'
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
  WIN="$(timeout 20 xdotool search --sync --name '^Cantelior$' | head -n1)" || fail "no window titled Cantelior"
  [ -n "$WIN" ] || fail "no window titled Cantelior"
  xdotool windowfocus --sync "$WIN" 2>/dev/null || true
  sleep 2
}
shot() { import -window root "$T/shot.png" || fail "screenshot failed"; }
probe() { "$PROBE" "$T/shot.png" "$1"; }
rss_peak_kib() { awk '/^VmHWM:/ {print $2}' "/proc/$PID/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$PID/stat"; }
quit() {
  xdotool windowfocus --sync "$WIN" 2>/dev/null; xdotool key --window "$WIN" ctrl+q
  for _ in $(seq 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
  wait "$PID"; RC=$?; PID=""
}

case "$CASE" in
  page-down)
    make_pdf "$T/score.pdf" 3
    start "$T/score.pdf"
    shot
    read -r X Y < <(probe page) || fail "no corner square on screen"
    H="$(probe visible)"
    [ "$H" -gt 100 ] || fail "board height $H"
    # The page is centred: its left edge at (board width − 612) / 2, its top at the board's top.
    read -r W _ < <(xdotool getwindowgeometry "$WIN" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
    EXPECT_X=$(( (W - 612) / 2 ))
    [ $((X - EXPECT_X)) -ge -2 ] && [ $((X - EXPECT_X)) -le 2 ] || fail "page left edge at $X, expected $EXPECT_X"
    B0="$(probe band)" || fail "no band"
    [ $((B0 - Y - 300)) -ge -2 ] && [ $((B0 - Y - 300)) -le 2 ] || fail "band at $B0 for a page top at $Y"
    xdotool key --window "$WIN" Next; sleep 1.5
    shot
    B1="$(probe band)" || fail "no band after Page Down"
    MOVED=$((B0 - B1))
    WANT=$(awk -v h="$H" 'BEGIN { printf "%d", 0.85 * h + 0.5 }')
    [ $((MOVED - WANT)) -ge -2 ] && [ $((MOVED - WANT)) -le 2 ] || fail "Page Down moved the page by $MOVED, expected $WANT (0.85 × $H)"
    quit; [ "$RC" = 0 ] || fail "exit code $RC"
    ;;
  big-score)
    make_pdf "$T/score.pdf" 200
    start "$T/score.pdf"
    for _ in $(seq 10); do xdotool key --window "$WIN" ctrl+equal; sleep 0.1; done
    # Until the re-render is done: no CPU time used for 3 s (at most 240 s).
    last=-1; still=0
    for _ in $(seq 240); do
      kill -0 "$PID" 2>/dev/null || fail "cantelior ended"
      now="$(cpu_ticks)"
      if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
      [ "$still" -ge 3 ] && break
      last="$now"; sleep 1
    done
    PEAK="$(rss_peak_kib)"
    echo "peak resident: $PEAK KiB"
    LIMIT=$(( 2 * 1024 * 1024 ))  # the 1 GiB budget + 1 GiB
    [ "$PEAK" -lt "$LIMIT" ] || fail "peak resident $PEAK KiB is not under $LIMIT KiB"
    quit; [ "$RC" = 0 ] || fail "exit code $RC"
    grep -q '"zoom": 5' "$HOME/.config/zorvyvemu/history.json" || fail "the zoom did not reach 5"
    ;;
  *) fail "unknown case $CASE" ;;
esac
echo "PASS $CASE"
