#!/usr/bin/env bash
# The "Auto Page Turn" page and the About window in the real cantelior under Xvfb: the gear opens
# the preferences on that page with the enable switch off and five scroll chips, "30% (Default)"
# on; a click on Long Blink's action box hangs its list below the box (its current row's brass
# wash); Escape closes the list alone, a second Escape the window; Help ▸ About Cantelior shows the
# installed version.
# Click points come from hands_free_layout. Usage: hands_free.sh CANTELIOR HANDS_FREE_LAYOUT
# (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"
source "$(dirname "$0")/../harness/xvfb.sh"

"$LAYOUT" "$T/score.pdf" 1280 800 > "$T/layout" || fail "hands_free_layout failed"
get() { awk -v k="$1" '$1 == k { print $2, $3, $4, $5; exit }' "$T/layout"; }
for k in gear switch chip1 chip2 chip3 chip4 chip5 box list help about version; do
  [ -n "$(get "$k")" ] || fail "no $k in the layout: $(cat "$T/layout")"
done
read -r GX GY _ < <(get gear); read -r SX SY _ < <(get switch); read -r BX BY _ < <(get box)
read -r LX LY _ < <(get list); read -r HX HY _ < <(get help); read -r AX AY _ < <(get about)
read -r V0 V1 V2 V3 < <(get version)

start "$T/score.pdf"
xdotool windowsize --sync "$WIN" 1280 800 2>/dev/null || xdotool windowsize "$WIN" 1280 800
white() { count "$1" "$2" "$3" "$4" 'r > 0.98 && g > 0.98 && b > 0.98'; }
until_n white 500 440 200 40 -ge 7000 || fail "no page shown: $N white pixels"

near() { echo "abs(r*255-$1) < $4 && abs(g*255-$2) < $4 && abs(b*255-$3) < $4"; }
track() { count "$1" "$2" "$3" "$4" "$(near 32 27 23 2)"; }          # the off switch's fill #201B17
brass() { count "$1" "$2" "$3" "$4" "$(near 210 160 92 3)"; }        # an on chip's fill
well() { count "$1" "$2" "$3" "$4" "$(near 20 17 16 2)"; }           # an off chip's fill
wash() { count "$1" "$2" "$3" "$4" "$(near 57 46 31 4)"; }           # BRASS at alpha 45 over the list
ivory() { count "$1" "$2" "$3" "$4" "$(near 240 235 230 12)"; }      # the About window's values

# The gear, again while the window is not there yet (the first click may only give focus).
for _ in 1 2 3; do
  click "$GX" "$GY"
  WAIT=20 until_n track $(( SX - 14 )) $(( SY - 6 )) 28 12 -ge 150 && break
done
[ "$N" -ge 150 ] || fail "no off switch at $SX,$SY: $N pixels"
cp "$T/shot.png" "${HANDS_FREE_SHOT:-/dev/null}" 2>/dev/null || true
for i in 1 2 3 4 5; do
  read -r CX CY _ < <(get "chip$i")
  if [ "$i" = 3 ]; then N="$(brass $(( CX - 50 )) $(( CY - 14 )) 100 28)"; [ "$N" -ge 300 ] || fail "chip $i is not on: $N"
  else N="$(well $(( CX - 16 )) $(( CY - 14 )) 32 28)"; [ "$N" -ge 100 ] || fail "chip $i is not an off chip: $N"; fi
done
N="$(wash $(( LX - 90 )) $(( LY - 10 )) 180 20)"; [ "$N" -lt 50 ] || fail "a list shows before the click: $N"
click "$BX" "$BY"
until_n wash $(( LX - 90 )) $(( LY - 10 )) 180 20 -ge 1500 || fail "no list below the box: $N pixels"
cp "$T/shot.png" "${HANDS_FREE_LIST_SHOT:-/dev/null}" 2>/dev/null || true
xdotool key Escape
until_n wash $(( LX - 90 )) $(( LY - 10 )) 180 20 -lt 50 || fail "the list stayed open: $N pixels"
# The window's tab column below its tabs: its dark fill over the white page while it is open.
dim() { count "$1" "$2" "$3" "$4" 'r < 0.2 && g < 0.2 && b < 0.2'; }
N="$(dim 340 420 140 160)"; [ "$N" -ge 20000 ] || fail "the window closed with the list: $N dark pixels"
xdotool key Escape
until_n dim 340 420 140 160 -lt 2000 || fail "the second Escape left the window open: $N dark pixels"

click "$HX" "$HY"
click "$AX" "$AY"
until_n ivory "$V0" "$V1" $(( V2 - V0 )) $(( V3 - V1 )) -ge 15 || fail "no version text at $V0,$V1: $N pixels"
cp "$T/shot.png" "${ABOUT_SHOT:-/dev/null}" 2>/dev/null || true

quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS hands-free page and About"
