# Shared by the Xvfb scripts that drive the real cantelior (sourced, not run): a temporary HOME,
# the app started on its arguments, screenshots and region counts, pointer input, quitting.
# The sourcing script sets APP first. Run inside xvfb-run -a -s "-screen 0 1280x800x24".
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"
export LIBGL_ALWAYS_SOFTWARE=1
T="$(mktemp -d)"; PID=""; trap 'kill "$PID" 2>/dev/null; rm -rf "$T"' EXIT
export HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config"; mkdir -p "$HOME"
unset VEMU_HISTORY_DIR VEMU_TEST_DRIVER VEMU_TEST_HEADLESS VEMU_PROFILE

# fail TEXT: the reason, the app's output, and (with KEEP_SHOT set) the last screenshot kept there.
fail() {
  echo "FAIL: $*"; [ -f "$T/out" ] && sed 's/^/  stdout: /' "$T/out"; [ -f "$T/err" ] && sed 's/^/  stderr: /' "$T/err"
  [ -n "${KEEP_SHOT:-}" ] && [ -f "$T/shot.png" ] && cp "$T/shot.png" "$KEEP_SHOT"
  exit 1
}

# start ARGS...: the app in the background on ARGS; WIN is its window.
start() {
  "$APP" "$@" >"$T/out" 2>"$T/err" &
  PID=$!
  WIN="$(timeout "$WAIT" xdotool search --sync --name '^Cantelior$' | head -n1)" || fail "no window titled Cantelior"
  [ -n "$WIN" ] || fail "no window titled Cantelior"
  xdotool windowfocus --sync "$WIN" 2>/dev/null || true
}

# quit: Ctrl+Q, then the exit code in RC.
quit() {
  xdotool windowfocus --sync "$WIN" 2>/dev/null; xdotool key --window "$WIN" ctrl+q
  for _ in $(seq 50); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
  wait "$PID"; RC=$?; PID=""
}

# Screenshots and counts by screen_probe (built beside the app's build tree), ImageMagick without it.
PROBE_TOOL="${SCREEN_PROBE:-$(dirname "$APP")/../tests/harness/screen_probe}"
if [ -x "$PROBE_TOOL" ]; then
  grab() { "$PROBE_TOOL" shot "$T/shot.png"; }
  # count X Y W H EXPR: pixels of the region for which EXPR (ImageMagick fx style, r g b in 0..1) holds.
  count() { "$PROBE_TOOL" count "$T/shot.png" "$@"; }
  # points X Y W H EXPR: "X Y" of each pixel of the region for which EXPR holds.
  points() { "$PROBE_TOOL" points "$T/shot.png" "$@"; }
  # pixel X Y: "R G B" (0..255) of the screenshot's pixel.
  pixel() { "$PROBE_TOOL" pixel "$T/shot.png" "$1" "$2"; }
else
  grab() { import -window root "$T/shot.png"; }
  count() { convert "$T/shot.png" -crop "$3x$4+$1+$2" +repage -channel R -fx "$5 ? 1 : 0" -separate -format '%[fx:int(mean*w*h+0.5)]' info:; }
  points() {
    convert "$T/shot.png" -crop "$3x$4+$1+$2" +repage -fx "$5 ? 1 : 0" txt:- |
      awk -F'[,:]' -v ox="$1" -v oy="$2" '/#FFFFFF/ { print $1 + ox, $2 + oy }'
  }
  pixel() { convert "$T/shot.png" -format '%[fx:int(255*p{'"$1"','"$2"'}.r)] %[fx:int(255*p{'"$1"','"$2"'}.g)] %[fx:int(255*p{'"$1"','"$2"'}.b)]' info:; }
fi
shot() { grab || fail "screenshot failed"; }
# until_shot CMD...: screenshots until CMD holds on one (0) or WAIT seconds pass (1).
until_shot() {
  local end=$((SECONDS + WAIT))
  while :; do shot; "$@" && return 0; [ "$SECONDS" -ge "$end" ] && return 1; sleep 0.2; done
}
# until_n FN X Y W H CMP N: screenshots until FN's count (in N) compares (-ge, -lt…) to N.
until_n() {
  local fn="$1" x="$2" y="$3" w="$4" h="$5" cmp="$6" n="$7"
  _n_holds() { N="$("$fn" "$x" "$y" "$w" "$h")"; [ "$N" "$cmp" "$n" ]; }
  until_shot _n_holds
}

# settle: until the app's interface thread has sat waiting for events, using no processor time,
# for half a second (for up to 10 s): what it was sent is handled and drawn, so the next input falls
# in a frame of its own. Pages its workers still render do not hold it up. Read with the shell's
# own read, so that polling costs no process a sample on a loaded machine.
ui_state() {
  local s; read -r s < "/proc/$PID/task/$PID/stat" 2>/dev/null || return 1
  set -- ${s##*) }; UI="$1 $((${12} + ${13}))"
}
settle() {
  local end=$((SECONDS + 10)) last="" still=0
  while [ "$SECONDS" -lt "$end" ]; do
    ui_state || return 1
    if [ "${UI%% *}" != R ] && [ "$UI" = "$last" ]; then
      still=$((still + 1)); [ "$still" -ge 5 ] && return 0
    else still=0; fi
    last="$UI"; sleep 0.1
  done
  return 1
}
# move X Y: the pointer there (xdotool's --sync waits for a move, so none is asked for in place).
move() {
  [[ "$(xdotool getmouselocation 2>/dev/null)" =~ ^x:([0-9]+)\ y:([0-9]+) ]] &&
    [ "${BASH_REMATCH[1]}" = "$1" ] && [ "${BASH_REMATCH[2]}" = "$2" ] && return 0
  xdotool mousemove --sync "$1" "$2"
}
# click X Y: the app's input list gives the press and the release frames of their own.
click() { move "$1" "$2"; xdotool mousedown 1 mouseup 1; settle; }
