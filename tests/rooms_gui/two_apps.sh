# Two real cantelior apps in one room on the loopback relay, each on an Xvfb display of its own
# (sourced, not run): the relay, a fake sign-in service per member, a one-page score of thin lines,
# the host sharing it and presenting in a W × H window, and the follower started in the room.
# The sourcing script sets APP, W, H and SHOTS first. Needs Xvfb, xdotool, imagemagick, xclip and node.
set -uo pipefail
PEERS="$(cd "$(dirname "${BASH_SOURCE[0]}")/../peers" && pwd)"
FIXTURES="$(cd "$(dirname "${BASH_SOURCE[0]}")/../fixtures" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/../harness/wait.sh"
export LIBGL_ALWAYS_SOFTWARE=1
T="$(mktemp -d)"
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$T"; }
trap cleanup EXIT
unset VEMU_HISTORY_DIR VEMU_TEST_DRIVER VEMU_TEST_HEADLESS VEMU_PROFILE

fail() {
  echo "FAIL: $*"
  for f in "$T"/*.out "$T"/*.err; do [ -f "$f" ] && sed "s|^|  $(basename "$f"): |" "$f" | tail -n 30; done
  exit 1
}

# A display of its own; its number in the named variable.
display() {
  local fd_file="$T/disp_$1"
  Xvfb -displayfd 7 -screen 0 1280x800x24 -nolisten tcp 7>"$fd_file" 2>/dev/null &
  PIDS+=($!)
  until_ok test -s "$fd_file" || fail "Xvfb did not start"
  printf -v "$1" ':%s' "$(head -n1 "$fd_file")"
}

# service NAME TOKEN: a fake service signing the developer persona in as NAME; its URL in SVC_URL.
service() {
  mkfifo "$T/svc_$1"
  node "$PEERS/fake_service.mjs" < "$T/svc_$1" > "$T/svc_$1.log" 2>&1 &
  PIDS+=($!)
  exec {fd}>"$T/svc_$1"
  until_file_has '^port ' "$T/svc_$1.log"
  local port; port="$(sed -n 's/^port //p' "$T/svc_$1.log" | head -n1)"; [ -n "$port" ] || fail "no fake service"
  local who="{\\\"token\\\":\\\"$2\\\",\\\"email\\\":\\\"$1@example.invalid\\\",\\\"username\\\":\\\"$1\\\",\\\"authenticated\\\":true}"
  echo "{\"cmd\":\"answer\",\"method\":\"GET\",\"path\":\"/api/auth/dev\",\"status\":200,\"body\":\"$who\"}" >&$fd
  echo "{\"cmd\":\"answer\",\"method\":\"GET\",\"path\":\"/api/user/me\",\"status\":200,\"body\":\"$who\"}" >&$fd
  SVC_URL="http://127.0.0.1:$port"
}

# make_pdf FILE: a score with thin lines (from 740 down to LINES_TO points, 600 unless set) and
# text, so a blurred page shows.
make_pdf() {
  local s="0 0 0 RG 0.4 w" y
  for y in $(seq 740 -7 "${LINES_TO:-600}"); do s="$s 10 $y m 600 $y l"; done
  s="$s S BT /F1 9 Tf 12 770 Td (Allegro moderato, legato sempre, mezzo piano) Tj ET"
  printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
    '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
    '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 6 0 R >> >> >> endobj' \
    "4 0 obj << /Length ${#s} >> stream" "$s" 'endstream endobj' \
    '6 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj' \
    'trailer << /Root 1 0 R >>' '%%EOF' > "$1"
}

# The relay, with the two members' names.
mkfifo "$T/relay_in"
node "$PEERS/relay.mjs" < "$T/relay_in" > "$T/relay.log" 2>&1 &
PIDS+=($!)
exec 8>"$T/relay_in"
until_file_has '^port ' "$T/relay.log"
RELAY_PORT="$(sed -n 's/^port //p' "$T/relay.log" | head -n1)"; [ -n "$RELAY_PORT" ] || fail "no relay"
echo '{"cmd":"token","token":"anna-token","name":"anna"}' >&8
echo '{"cmd":"token","token":"ben-token","name":"ben"}' >&8
export CRDT_SERVER_URL="ws://127.0.0.1:$RELAY_PORT/ws"

display DA; display DB

# launch NAME DISPLAY ARGS...: the app as NAME on DISPLAY; its window id in WIN_NAME.
launch() {
  local name="$1" disp="$2"; shift 2
  mkdir -p "$T/$name/.config"
  service "$name" "$name-token"
  ( export DISPLAY="$disp" HOME="$T/$name" XDG_CONFIG_HOME="$T/$name/.config" AUTH_SERVER_URL="$SVC_URL" \
      VEMU_DEV_PERSONA="$name"
    exec "$APP" "$@" >"$T/$name.out" 2>"$T/$name.err" ) &
  PIDS+=($!)
  local w; w="$(DISPLAY="$disp" timeout "$WAIT" xdotool search --sync --name '^Cantelior$' | head -n1)"
  [ -n "$w" ] || fail "no window for $name"
  printf -v "WIN_$name" '%s' "$w"
}
on() { local d="$1"; shift; DISPLAY="$d" "$@"; }
shot() { on "$1" import -window root "$2" || fail "screenshot failed"; }
find_colour() {  # FILE R G B X Y W H
  convert "$1" -crop "$7x$8+$5+$6" +repage -depth 8 txt:- |
    awk -v R="$2" -v G="$3" -v B="$4" -v X="$5" -v Y="$6" -F'[ ,:()]+' 'NR>1 { dr=$3-R; dg=$4-G; db=$5-B;
      if (dr<0)dr=-dr; if (dg<0)dg=-dg; if (db<0)db=-db; if (dr<=12 && dg<=12 && db<=12) { print $1+X, $2+Y; exit } }'
}
click() { on "$1" xdotool mousemove --sync "$2" "$3"; sleep 0.2; on "$1" xdotool mousedown 1; sleep 0.1; on "$1" xdotool mouseup 1; sleep 0.3; }
# width DISPLAY: the width of the paper (its first to its last white pixel) on the row 140 above
# the window's foot, in a new screenshot.
width() {
  shot "$1" "$T/w.png"
  convert "$T/w.png" -crop "${W}x1+0+$((H - 140))" +repage txt:- |
    awk -F '[,:]' '/#FFFFFF/ { if (first == "") first = $1; last = $1 } END { print (first == "" ? 0 : last + 1 - first) }'
}
# at_100 DISPLAY: the page is shown 612 pixels wide (zoom 100 %).
at_100() { local w; w="$(width "$1")"; [ $((w - 612)) -ge -3 ] && [ $((w - 612)) -le 3 ]; }
# paper DISPLAY: a page shown, white in the middle of the default 800 × 600 window (most of it
# where lines run there too).
paper() {
  shot "$1" "$T/p.png"
  [ "$(convert "$T/p.png" -crop 200x40+300+440 +repage -fx 'r > 0.98 && g > 0.98 && b > 0.98 ? 1 : 0' \
        -format '%[fx:int(mean*w*h+0.5)]' info:)" -ge 5000 ]
}
# share_button: the brass "Share room" button of the host's share form, as "X Y" in AT.
share_button() { shot "$DA" "$T/a.png"; AT="$(find_colour "$T/a.png" 210 160 92 400 480 400 90)"; [ -n "$AT" ]; }
room_code() { CODE="$(on "$DA" xclip -selection clipboard -o 2>/dev/null)"; [[ "$CODE" =~ ^[A-Z0-9]{10}$ ]]; }

# host_presents: the host shares the score and presents, its window at W × H.
host_presents() {
  make_pdf "$T/Etude.pdf"
  launch anna "$DA" "$T/Etude.pdf"
  until_ok paper "$DA" || fail "the host shows no page"
  on "$DA" xdotool key --window "$WIN_anna" ctrl+shift+h
  # Below the bars the form scrolls at 800 × 600: the wheel to its end, the pointer then off it.
  scrolled_to_share() {
    on "$DA" xdotool mousemove --sync 600 420 click 5 mousemove --sync 100 300; sleep 0.2; share_button
  }
  until_ok scrolled_to_share || fail "no Share room button"
  click "$DA" $(echo "$AT" | awk '{print $1+20, $2+8}')
  until_ok room_code || fail "sharing put '$CODE' on the clipboard"
  on "$DA" xdotool key --window "$WIN_anna" Escape
  until_ok eval '! share_button' || fail "the share form stays open after Escape"
  on "$DA" xdotool key --window "$WIN_anna" ctrl+shift+p
  on "$DA" xdotool windowsize --sync "$WIN_anna" "$W" "$H"
}

# start_follower: the follower started in the room once it stands on the relay (the room first in
# its recent list), its window at W × H.
start_follower() {
  until_file_has '"type":"InitRoom"' "$T/relay.log" || fail "the room never reached the relay"
  mkdir -p "$T/ben/.config/zorvyvemu"
  python3 - "$T/ben/.config/zorvyvemu/history.json" "$FIXTURES/history/fresh_state.json" "$CODE" <<'PY'
import json, sys
state = json.load(open(sys.argv[2]))
state["items"] = [{"id": sys.argv[3], "item_type": "RemoteRoom", "last_accessed": 1700000000, "tags": [],
                   "zoom_factor": None, "owner": "anna", "name": "Etude", "hosted": False, "archived": False,
                   "members": [], "blank_color": None}]
json.dump(state, open(sys.argv[1], "w"))
PY
  launch ben "$DB"
  on "$DB" xdotool windowsize --sync "$WIN_ben" "$W" "$H"
}

# Sharp staff lines at 300 % are dark cores; an upscaled 100 % image spreads them into grey bands.
# dark FILE: pixels of the page below the bars (left of the scroll bar) darker than 15 %.
dark() {
  convert "$1" -crop "$((W - 60))x$((H - 330))+30+200" +repage -colorspace gray -threshold 15% -negate \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}
# The presenter turns sharp in its own time: its count (WANT) once it reaches 500 and holds between
# two screenshots.
WANT=0
presenter_sharp() {
  local last="$WANT"
  shot "$DA" "$T/a_after.png"; WANT="$(dark "$T/a_after.png")"
  [ "$WANT" -ge 500 ] && [ "$WANT" = "$last" ]
}
