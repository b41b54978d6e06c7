#!/usr/bin/env bash
# Piano dials under a still press in the real cantelior under Xvfb (the 800 × 600 window at the
# screen's corner, the piano row shown): with Fingering, then Pedal, a press held 1 s without a move
# shows the dial's dark disc around it; the release closes it and places one stamp; Ctrl+S writes
# both. Click points come from bar_layout.
# Usage: held_dial.sh CANTELIOR BAR_LAYOUT VEMU_MARKS [SHOTS_DIR] (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"; MARKS="$3"; SHOTS="${4:-}"
source "$(dirname "$0")/../harness/xvfb.sh"
keep() { [ -n "$SHOTS" ] && cp "$T/shot.png" "$SHOTS/$1.png"; return 0; }

# The user state of a first start, with the piano row in place of the guitar row.
mkdir -p "$XDG_CONFIG_HOME/zorvyvemu"
python3 - "$XDG_CONFIG_HOME/zorvyvemu/history.json" "$(dirname "$0")/../fixtures/history/fresh_state.json" <<'PY'
import json, sys
state = json.load(open(sys.argv[2]))
state["show_guitar_toolbar"], state["show_piano_toolbar"] = False, True
json.dump(state, open(sys.argv[1], "w"))
PY

layout() { "$LAYOUT" "$T/score.pdf" "$1" piano > "$T/layout" || fail "bar_layout failed"; }
at() { awk -v l="$1" '$1 == "item" { n = $2 " " $3; $1 = $2 = $3 = ""; sub(/^ +/, ""); if ($0 == l) { print n; exit } }' "$T/layout"; }
top() { awk '$1 == "board_top" { print $2 }' "$T/layout"; }
layout 0
read -r FX FY < <(at "Fingering"); [ -n "${FX:-}" ] || fail "no Fingering button in the layout"
read -r PX PY < <(at "Pedal"); [ -n "${PX:-}" ] || fail "no Pedal button in the layout"

start "$T/score.pdf"
dark() { count "$1" "$2" "$3" "$4" 'r < 0.4 && g < 0.4 && b < 0.4'; }

# held TOOL_NUMBER BX BY Y NAME: arms the tool by its button, then a press held still for 1 s at
# (400, the board's top + Y): the dial's disc fills most of the square of 120 around the press.
held() {
  click "$2" "$3"
  layout "$1"; local x=400 y=$(( $(top) + $4 ))
  [ "$(dark $((x - 60)) $((y - 60)) 120 120)" -lt 100 ] || fail "$5: dark pixels before the press"
  move "$x" "$y"; sleep 0.2
  xdotool mousedown 1; sleep 1
  until_n dark $((x - 60)) $((y - 60)) 120 120 -ge 8000; keep "$5-held"
  xdotool mouseup 1
  [ "$N" -ge 8000 ] || fail "$5: no dial under a press held still: $N dark pixels around it"
  # The release closes the dial and leaves the stamp at the press.
  until_n dark $((x - 60)) $((y - 60)) 120 120 -lt 1500; keep "$5-released"
  [ "$N" -lt 1500 ] || fail "$5: the dial is still shown after the release: $N dark pixels"
  [ "$(dark $((x - 20)) $((y - 20)) 40 40)" -ge 8 ] || fail "$5: no stamp at the press"
}
# The page is shown (white paper below the bars), and the window takes clicks.
paper() { [ "$(pixel 400 300)" = "255 255 255" ] && [ "$(pixel 400 480)" = "255 255 255" ]; }
until_shot paper
[ "$(pixel 400 300)" = "255 255 255" ] || fail "no white page at (400, 300): $(pixel 400 300)"
sleep 1
held 27 "$FX" "$FY" 60 fingering
held 30 "$PX" "$PY" 220 pedal

xdotool key ctrl+s
until_ok test -s "$T/score.vemu"
[ -s "$T/score.vemu" ] || fail "Ctrl+S wrote no score.vemu"
"$MARKS" "$T/score.vemu" > "$T/marks" || fail "the saved file does not read"
grep -qx 'piano_stamps 2' "$T/marks" || fail "the file holds: $(tr '\n' ';' < "$T/marks")"

quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS held piano dials"
