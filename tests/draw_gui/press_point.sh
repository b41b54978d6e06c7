#!/usr/bin/env bash
# What the hand did is what lands, in the real cantelior under Xvfb, in an 800 × 600 and a
# 1280 × 800 window (the piano row shown): a pen click leaves a dot and a short drag's ink starts at
# the press; Escape during a held fingering dial, then a click, places one stamp, at the click; two
# held fingering presses in a row each show the dial; an accidental held near the board's bottom
# and released in place places the armed sharp. Ctrl+S writes it all. Click points come from
# bar_layout.
# Usage: press_point.sh CANTELIOR BAR_LAYOUT VEMU_MARKS WxH [SHOTS_DIR]
#   (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"; MARKS="$3"; SIZE="$4"; SHOTS="${5:-}"
source "$(dirname "$0")/../harness/xvfb.sh"
keep() { [ -n "$SHOTS" ] && cp "$T/shot.png" "$SHOTS/$SIZE-$1.png"; return 0; }
W="${SIZE%x*}"; H="${SIZE#*x}"

mkdir -p "$XDG_CONFIG_HOME/zorvyvemu"
python3 - "$XDG_CONFIG_HOME/zorvyvemu/history.json" "$(dirname "$0")/../fixtures/history/fresh_state.json" <<'PY'
import json, sys
state = json.load(open(sys.argv[2]))
state["show_guitar_toolbar"], state["show_piano_toolbar"] = False, True
json.dump(state, open(sys.argv[1], "w"))
PY

# The layouts with no tool and with the fingering tool (its bar shown), both made while the app
# starts; the second writes its score beside the app's.
at() { awk -v l="$1" '$1 == "item" { n = $2 " " $3; $1 = $2 = $3 = ""; sub(/^ +/, ""); if ($0 == l) { print n; exit } }' "$T/layout0"; }
top() { awk '$1 == "board_top" { print $2 }' "$T/layout$1"; }
"$LAYOUT" "$T/score.pdf" 0 piano "$SIZE" > "$T/layout0" || fail "bar_layout failed"
"$LAYOUT" "$T/score27.pdf" 27 piano "$SIZE" > "$T/layout27" & L27=$!
read -r FX FY < <(at "Fingering"); [ -n "${FX:-}" ] || fail "no Fingering button in the layout"

start "$T/score.pdf"
dark() { count "$1" "$2" "$3" "$4" 'r < 0.4 && g < 0.4 && b < 0.4'; }
red() { count "$1" "$2" "$3" "$4" 'r > 0.7 && g < 0.4 && b < 0.4'; }
# The score's first load picks its zoom from the window's width: it ends at 800 × 600 before the
# window takes its size, so every size draws at one zoom.
white_at() { [ "$(pixel "$1" "$2")" = "255 255 255" ]; }
until_shot white_at 400 300 || fail "no white page at (400, 300): $(pixel 400 300)"
if [ "$SIZE" != 800x600 ]; then
  xdotool windowsize --sync "$WIN" "$W" "$H" 2>/dev/null || xdotool windowsize "$WIN" "$W" "$H"
fi
until_shot white_at $((W / 2)) $((H / 2)) || fail "no white page at the window's centre"
settle
T0="$(top 0)"
wait "$L27" || fail "bar_layout failed"

# The pen: a click, and a drag of 12 points in 3-point steps.
xdotool key p; settle
DX=300; DY=$((T0 + 120))
click "$DX" "$DY"
until_n red $((DX - 3)) $((DY - 3)) 6 6 -ge 2 || fail "no dot at the pen's click: $N red pixels"
SX=300; SY=$((T0 + 170))
move "$SX" "$SY"; xdotool mousedown 1; settle
for x in 3 6 9 12; do move $((SX + x)) "$SY"; done
xdotool mouseup 1
until_n red "$SX" $((SY - 2)) 3 4 -ge 2 || fail "no ink at the short stroke's press: $N red pixels"
shot; keep pen

# held X Y NAME: a press held still shows the dial's dark disc around it (the release is left to
# the caller).
held() {
  move "$1" "$2"; settle
  xdotool mousedown 1
  until_n dark $(($1 - 60)) $(($2 - 60)) 120 120 -ge 8000 || fail "$3: no dial for a press held still: $N dark pixels around it"
  keep "$3-held"
}
nodial() { until_n dark $(($1 - 60)) $(($2 - 60)) 120 120 -lt 1500 || fail "$3: the dial is still shown: $N dark pixels"; }

# Escape during a held fingering dial, then the tool again and one click elsewhere.
click "$FX" "$FY"; T1="$(top 27)"
AX=$((W / 2)); AY=$((T1 + 100)); BX=$((W / 2 + 150)); BY=$((T1 + 250))
held "$AX" "$AY" escape
xdotool key Escape; settle; xdotool mouseup 1
nodial "$AX" "$AY" escape
[ "$(dark $((AX - 20)) $((AY - 20)) 40 40)" -lt 8 ] || fail "escape: a stamp at the held press"
click "$FX" "$FY"
click "$BX" "$BY"
until_n dark $((BX - 20)) $((BY - 20)) 40 40 -ge 8 || fail "escape: no stamp at the click"
[ "$(dark $((AX - 20)) $((AY - 20)) 40 40)" -lt 8 ] || fail "escape: a stamp at the held press after the click"
shot; keep escape-click

# Two held fingering presses in a row: the first stamp is selected when the second press comes.
for x in $((W / 2 - 250)) $((W / 2 - 100)); do
  held "$x" $((T1 + 250)) "row-$x"
  xdotool mouseup 1
  nodial "$x" $((T1 + 250)) "row-$x"
done
shot; keep two-held

# The accidental tool, held 30 points above the board's bottom and released in place.
xdotool key k; settle
LX=$((W / 2)); LY=$((H - 30 - 30))
move "$LX" "$LY"; settle; xdotool mousedown 1
until_n dark $((LX - 100)) $((LY - 190)) 200 190 -ge 8000 || fail "accidental: no dial for a press held still: $N dark pixels"
keep accidental-held
xdotool mouseup 1; settle

xdotool key ctrl+s
until_ok test -s "$T/score.vemu" || fail "Ctrl+S wrote no score.vemu"
"$MARKS" "$T/score.vemu" > "$T/marks" || fail "the saved file does not read"
grep -qx 'strokes 2' "$T/marks" && grep -qx 'piano_stamps 3' "$T/marks" && grep -qx 'accidental_stamps 1' "$T/marks" ||
  fail "the file holds: $(tr '\n' ';' < "$T/marks")"
grep -q '^accidental 0 0 ' "$T/marks" || fail "not the armed sharp: $(grep '^accidental' "$T/marks")"
# The dot: two points where the click was; the short stroke starts at its press.
awk '$1 == "stroke" && $3 == 2 && $4 == $6 && $5 == $7 { d++ } END { exit !(d == 1) }' "$T/marks" ||
  fail "no dot among: $(grep '^stroke' "$T/marks" | tr '\n' ';')"
quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS press point $SIZE"
