#!/usr/bin/env bash
# Two real cantelior apps in one room on the loopback relay, each on a display of its own: the
# host presents and zooms from 100 % to 300 %; the follower's pages are then drawn sharp.
# Usage: follow_zoom.sh CANTELIOR WIDTHxHEIGHT [SHOTS_DIR] (both windows at that size).
# Needs Xvfb, xdotool, imagemagick, xclip and node.
APP="$1"; W="${2%x*}"; H="${2#*x}"; SHOTS="${3:-}"
# Lines down the whole page: the zoom keeps the view's centre, and where that stands on the page
# depends on the presenter's scroll (a wheel notch that reached the page before the share form was
# drawn moves it), so lines only near the top can leave the view at 299 %.
LINES_TO=20
source "$(dirname "$0")/two_apps.sh"

host_presents
start_follower

# The presenter goes to 100 %; the follower, joined and following, shows the page at 100 % too.
on "$DA" xdotool key --window "$WIN_anna" ctrl+0
until_ok at_100 "$DA" || fail "the presenter's page is $(width "$DA") pixels wide at 100 %"
until_ok at_100 "$DB" || fail "the follower's page is $(width "$DB") pixels wide, not at the presenter's 100 %"
[ -n "$SHOTS" ] && shot "$DB" "$SHOTS/follower-100.png"

# The presenter zooms from 100 % to 1.2^6 (299 %).
for _ in 1 2 3 4 5 6; do on "$DA" xdotool key --window "$WIN_anna" ctrl+equal; sleep 0.15; done

# The follower, at the presenter's zoom and place, shows about as many dark pixels as the presenter.
until_ok presenter_sharp
[ -n "$SHOTS" ] && cp "$T/a_after.png" "$SHOTS/presenter-300.png"
[ "$WANT" -ge 500 ] || fail "the presenter's page shows $WANT dark pixels"
follower_sharp() { shot "$DB" "$T/b_after.png"; GOT="$(dark "$T/b_after.png")"; [ $((GOT * 10)) -ge $((WANT * 7)) ]; }
until_ok follower_sharp
[ -n "$SHOTS" ] && cp "$T/b_after.png" "$SHOTS/follower-300.png"
[ $((GOT * 10)) -ge $((WANT * 7)) ] || fail "the follower's page shows $GOT dark pixels, the presenter's $WANT: rendered at the old zoom"
echo PASS
