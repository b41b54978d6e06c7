#!/usr/bin/env bash
# The bottom bar's page field in the real cantelior under Xvfb (the default 800 × 600 window): one
# click on it and a typed "2" with Enter bring page 2 in, whose label stands where page 1's stood
# and differs from it. Click points come from bar_layout.
# Usage: page_field.sh CANTELIOR BAR_LAYOUT (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"
source "$(dirname "$0")/../harness/xvfb.sh"

"$LAYOUT" "$T/score.pdf" 0 > "$T/layout" || fail "bar_layout failed"
at() { awk -v l="$1" '$1 == "item" { n = $2 " " $3; $1 = $2 = $3 = ""; sub(/^ +/, ""); if ($0 == l) { print n; exit } }' "$T/layout"; }
read -r FX FY < <(at "page number"); [ -n "${FY:-}" ] || fail "no page field in the layout"

start "$T/score.pdf"
# The page's "Page 1" label: dark ink on the paper below the bars.
dark() { count "$1" "$2" "$3" "$4" 'r < 0.3 && g < 0.3 && b < 0.3'; }
until_n dark 60 200 300 80 -ge 200 || fail "no page label: $N dark pixels"
# differ X Y W H: pixels of that region that differ between the first and the last screenshot.
differ() {
  convert "$T/before.png" -crop "$3x$4+$1+$2" +repage "$T/a.png"
  convert "$T/shot.png" -crop "$3x$4+$1+$2" +repage "$T/b.png"
  compare -metric AE "$T/a.png" "$T/b.png" null: 2>&1 | cut -d' ' -f1
}
# The label as it stays: the same in two screenshots in a row.
cp "$T/shot.png" "$T/before.png"
settled() { [ "$(differ 60 200 300 80)" -eq 0 ] || { cp "$T/shot.png" "$T/before.png"; return 1; }; }
until_shot settled || fail "page 1's label does not settle"
click "$FX" "$FY"
xdotool type --delay 150 2; sleep 0.3
xdotool key Return
# Page 2's label in place of page 1's.
changed() { N="$(differ 60 200 300 80)"; [ "$N" -ge 30 ]; }
until_shot changed; [ "$N" -ge 30 ] || fail "the page did not change: $N pixels differ"
[ "$(dark 60 200 300 80)" -ge 200 ] || fail "no page label after the jump"
quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS page-field"
