#!/usr/bin/env bash
# The comments panel's edit buttons in the real cantelior under Xvfb at SIZE (no window manager;
# the window is made that size): Edit on the untimed comment, typed text and a click on Save store
# it (the saved file holds it); Edit again, typed text and a click on Cancel close the editor and
# store nothing. Click points come from text_fixture's layout at that size.
# Usage: panel_buttons.sh CANTELIOR TEXT_FIXTURE WxH (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; FIX="$2"; SIZE="$3"
source "$(dirname "$0")/../harness/xvfb.sh"
mkdir -p "$XDG_CONFIG_HOME/zorvyvemu"
"$FIX" write "$T" "$XDG_CONFIG_HOME/zorvyvemu/history.json" || fail "text_fixture write"

saves() { grep -c '^Successfully saved annotations to' "$T/out"; }
stored() {
  "$FIX" comments "$T/score.vemu" > "$T/comments" || fail "the saved file does not read"
  awk -F '\t' '$1 == "c-untimed" { print $2 }' "$T/comments"
}
# The Save button's fill (200, 170, 120).
save_fill() { count "$1" "$2" "$3" "$4" 'abs(r*255 - 200) < 12 && abs(g*255 - 170) < 12 && abs(b*255 - 120) < 12'; }

start "$T/score.pdf"
W="${SIZE%x*}"; H="${SIZE#*x}"
xdotool windowsize --sync "$WIN" "$W" "$H" 2>/dev/null || xdotool windowsize "$WIN" "$W" "$H"
sized() { read -r GW GH < <(xdotool getwindowgeometry "$WIN" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}'); [ "$GW" = "$W" ] && [ "$GH" = "$H" ]; }
until_ok sized || fail "window is ${GW}x${GH}"

"$FIX" layout "$T" "$W" "$H" > "$T/layout" || fail "text_fixture layout: $(tr '\n' ';' < "$T/layout")"
at() { awk -v k="$1" '$1 == k { $1 = ""; sub(/^ /, ""); print; exit }' "$T/layout"; }
read -r SX SY < <(at sort); read -r OX OY < <(at oldest); read -r EX EY < <(at edit)
read -r CX CY < <(at cancel); read -r VX VY < <(at save)
[ -n "${VY:-}" ] || fail "layout incomplete: $(tr '\n' ';' < "$T/layout")"

key() { xdotool key --window "$WIN" "$@"; settle; }
key ctrl+m
settle
click "$SX" "$SY"
click "$OX" "$OY"
open_edit() {
  click "$EX" "$EY"
  until_n save_fill $((VX - 6)) $((VY - 4)) 12 8 -ge 40 || fail "no editor after Edit"
}
# press X Y: a press held as a hand holds it, then the release.
press() { move "$1" "$2"; sleep 0.2; xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; sleep 0.3; settle; }

open_edit
xdotool type --delay 60 ' now'; settle
press "$VX" "$VY"
until_n save_fill $((VX - 6)) $((VY - 4)) 12 8 -lt 10 || fail "the editor stays open after a click on Save"
n="$(saves)"; key ctrl+s
saved() { [ "$(saves)" -gt "$n" ]; }
until_ok saved || fail "Ctrl+S saved nothing"
S="$(stored)"; [ "$S" = "Play softer now" ] || fail "after Save the file holds '$S'"

open_edit
xdotool type --delay 60 ' later'; settle
press "$CX" "$CY"
until_n save_fill $((VX - 6)) $((VY - 4)) 12 8 -lt 10 || fail "the editor stays open after a click on Cancel"
key ctrl+s; settle
S="$(stored)"; [ "$S" = "Play softer now" ] || fail "after Cancel the file holds '$S'"

quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS panel buttons $SIZE"
