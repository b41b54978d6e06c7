#!/usr/bin/env bash
# Input sent faster than frames, in the real cantelior under Xvfb in a W × H window: a pen press
# and its moves in one xdotool call leave ink at the press, and 40 moves 1 ms apart ink up to the
# release; in a text mark, four BackSpace taps sent at once delete four letters, Shift+Enter and
# the letters after it sent at once break the line and stay in the text, Ctrl+V pastes what xclip
# put on the desktop's clipboard and Ctrl+A, Ctrl+C put the text back there; a click with the Text
# tool and letters typed in the same call make a text of them, and a middle-button drag pans the
# board. Ctrl+S writes it all. The score comes from bar_layout.
# Usage: sent_at_once.sh CANTELIOR BAR_LAYOUT VEMU_MARKS WxH [SHOTS_DIR]
#   (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"; MARKS="$3"; SIZE="$4"; SHOTS="${5:-}"
source "$(dirname "$0")/../harness/xvfb.sh"
keep() { [ -n "$SHOTS" ] && cp "$T/shot.png" "$SHOTS/$SIZE-$1.png"; return 0; }
W="${SIZE%x*}"; H="${SIZE#*x}"
mkdir -p "$XDG_CONFIG_HOME/zorvyvemu"
"$LAYOUT" "$T/score.pdf" 0 > "$T/layout" || fail "bar_layout failed"
T0="$(awk '$1 == "board_top" { print $2 }' "$T/layout")"; [ -n "$T0" ] || fail "no board_top in the layout"

red() { count "$1" "$2" "$3" "$4" 'r > 0.7 && g < 0.4 && b < 0.4'; }
start "$T/score.pdf"
# The score's first load picks its zoom from the window's width: it ends at 800 × 600 before the
# window takes its size, so every size draws at one zoom.
white_at() { [ "$(pixel "$1" "$2")" = "255 255 255" ]; }
until_shot white_at 400 300 || fail "no white page at (400, 300)"
if [ "$SIZE" != 800x600 ]; then
  xdotool windowsize --sync "$WIN" "$W" "$H" 2>/dev/null || xdotool windowsize "$WIN" "$W" "$H"
fi
until_shot white_at $((W / 2)) $((H / 2)) || fail "no white page at the window's centre"
settle

# The pen: the pointer there, then the press, ten moves of 4 points and the release in one call.
xdotool key p; settle
SX=$((W / 2 - 100)); SY=$((T0 + 120))
move "$SX" "$SY"; settle
steps=(); for i in $(seq 10); do steps+=(mousemove $((SX + 4 * i)) "$SY"); done
xdotool mousedown 1 "${steps[@]}" mouseup 1
until_n red "$SX" $((SY - 2)) 3 4 -ge 2 || fail "no ink at the stroke's press: $N red pixels"
settle; shot; keep stroke

# A fast stroke: the press, 40 moves of 4 points 1 ms apart and the release, inks up to the release.
RY=$((SY + 40)); RX=$((SX + 160))
move "$SX" "$RY"; settle
steps=(); for i in $(seq 40); do steps+=(mousemove $((SX + 4 * i)) "$RY" sleep 0.001); done
xdotool mousedown 1 "${steps[@]}" mouseup 1
# The rightmost red column of the stroke's rows.
last_ink() {
  convert "$T/shot.png" -crop "240x7+$((SX - 20))+$((RY - 3))" +repage -depth 8 txt:- |
    awk -v x0=$((SX - 20)) -F'[,:() ]+' '/^[0-9]/ && $3 > 178 && $4 < 102 && $5 < 102 && $1 + x0 > m { m = $1 + x0 }
      END { print m + 0 }'
}
# Short of the release is the fault; past it, under a loaded machine, the page's fit to a window still
# taking its size once scaled the whole stroke.
reaches_release() { INK="$(last_ink)"; [ "$INK" -ge $((RX - 1)) ]; }
until_shot reaches_release || fail "the fast stroke's ink ends at x $INK, its release at $RX"
settle; shot; keep fast-stroke

# A text mark: typed, four BackSpace taps at once, Shift+Enter and a row at once. The taps are 4 ms
# apart: GLFW drops a key's second press within the same millisecond of the server's clock.
xdotool key t; settle
click "$SX" $((T0 + 220))
xdotool type --delay 0 "dolce"; settle
xdotool key --delay 4 BackSpace BackSpace BackSpace BackSpace; settle
xdotool key --delay 0 shift+Return p c a; settle
shot; keep typed
# Pasted from the desktop's clipboard, and the whole text copied back to it.
printf 'ROOM-42' | xclip -selection clipboard
xdotool key --delay 0 ctrl+v; settle
xdotool key --delay 0 ctrl+a ctrl+c; settle
copied() { GOT="$(xclip -selection clipboard -o 2>/dev/null)"; [ "$GOT" = "$(printf 'd\npcaROOM-42')" ]; }
until_ok copied || fail "after Ctrl+A, Ctrl+C the clipboard holds '$GOT'"
shot; keep pasted
xdotool key Return; settle
# A click with the Text tool and the letters after it in one call: the letters are the new text's.
move "$SX" $((T0 + 300)); settle
xdotool mousedown 1 mouseup 1 type --delay 0 "lento assai"; settle
xdotool key Return; settle
# A middle-button drag of 60 points up pans the board: the stroke's ink goes up with it.
PX=$((W / 2 + 60)); PY=$((T0 + 200))
xdotool mousemove "$PX" "$PY" mousedown 2 mousemove "$PX" $((PY - 30)) mousemove "$PX" $((PY - 60)) mouseup 2
until_n red $((SX + 20)) $((SY - 62)) 3 4 -ge 2 || fail "the middle-button drag did not pan: $N red pixels 60 above the press"
[ "$(red $((SX + 20)) $((SY - 2)) 3 4)" -lt 2 ] || fail "the ink stayed at the stroke's press after the pan"
shot; keep panned

xdotool key ctrl+s
until_ok test -s "$T/score.vemu" || fail "Ctrl+S wrote no score.vemu"
holds() {
  "$MARKS" "$T/score.vemu" > "$T/marks" 2>/dev/null || return 1
  grep -qx 'strokes 2' "$T/marks" && grep -qx 'texts 2' "$T/marks" && grep -qx 'text 0 d' "$T/marks" &&
    grep -qx 'pcaROOM-42' "$T/marks" && grep -qx 'text 0 lento assai' "$T/marks"
}
until_ok holds || fail "the file holds: $(tr '\n' ';' < "$T/marks")"
# Each stroke runs right from its press through its moves, not straight from the press to the
# release (the moves seen only with the button up).
awk '$1 == "stroke" { n++; if ($6 > $4 && $3 >= 8) ok++ } END { exit !(n == 2 && ok == 2) }' "$T/marks" ||
  fail "the strokes: $(grep '^stroke' "$T/marks" | tr '\n' ';')"
quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS input sent at once $SIZE"
