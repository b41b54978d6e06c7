#!/usr/bin/env bash
# The home screen in the real cantelior under Xvfb against the fake service: the hero title in
# #F2DDB8; "Sign in", then "Continue with Google" through a fake xdg-open (curl following the
# service's redirect to the loopback callback) stores the session; a room's trash asks, and
# "Delete room" removes it from the user-state file. Click points come from home_layout.
# Usage: home.sh CANTELIOR HOME_LAYOUT NODE PEERS_DIR (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"; NODE="$3"; PEERS="$4"
source "$(dirname "$0")/../harness/xvfb.sh"
STATE_DIR="$XDG_CONFIG_HOME/zorvyvemu"; STATE="$STATE_DIR/history.json"; SESSION="$STATE_DIR/session.json"
export VEMU_CREDENTIAL_STORE=file

"$LAYOUT" 1280 800 > "$T/layout" || fail "home_layout failed"
get() { awk -v k="$1" '$1 == k { print $2, $3; exit }' "$T/layout"; }
read -r SX SY < <(get sign_in); [ -n "${SX:-}" ] || fail "no Sign in in the layout"
read -r GX GY < <(get google); [ -n "${GX:-}" ] || fail "no Google button in the layout"
read -r DX DY < <(get trash); [ -n "${DX:-}" ] || fail "no trash in the layout"
read -r CX CY < <(get delete_room); [ -n "${CX:-}" ] || fail "no Delete room in the layout"

# The fake service, and a browser that fetches what it is given.
mkfifo "$T/svc_in"
"$NODE" "$PEERS/fake_service.mjs" < "$T/svc_in" > "$T/svc_out" 2>&1 &
SVC=$!; exec 9>"$T/svc_in"
trap 'kill "$PID" "$SVC" 2>/dev/null; rm -rf "$T"' EXIT
until_file_has '^port ' "$T/svc_out"
PORT="$(awk '/^port /{print $2; exit}' "$T/svc_out")"; [ -n "$PORT" ] || fail "the fake service did not start"
export AUTH_SERVER_URL="http://127.0.0.1:$PORT"
mkdir -p "$T/bin"
printf '#!/bin/sh\ncurl -sL --noproxy "*" "$1" > /dev/null 2>&1 &\n' > "$T/bin/xdg-open"; chmod +x "$T/bin/xdg-open"
export PATH="$T/bin:$PATH"

# The service keeps the room, so the sign-in's room sync leaves it listed.
ROOMS='{\"rooms\":[{\"room_code\":\"AB12\",\"room_name\":\"Bach\",\"last_joined_ms\":1700000000000}]}'
for m_p in "POST /api/rooms/recent/sync" "GET /api/rooms/recent" "POST /api/rooms/recent"; do
  set -- $m_p
  echo "{\"cmd\":\"answer\",\"method\":\"$1\",\"path\":\"$2\",\"status\":200,\"body\":\"$ROOMS\"}" >&9
done
mkdir -p "$STATE_DIR"
python3 - "$STATE" "$(dirname "$0")/../fixtures/history/fresh_state.json" <<'PY'
import json, sys
state = json.load(open(sys.argv[2]))
# A score that no longer exists stands first, so the start stays on the home screen.
state["items"] = [{"id": "/nonexistent/Etude.pdf", "item_type": "LocalPdf", "last_accessed": 1700000000, "tags": [],
                   "zoom_factor": None, "owner": None, "name": None, "hosted": False, "archived": False,
                   "members": [], "blank_color": None},
                  {"id": "AB12", "item_type": "RemoteRoom", "last_accessed": 1700000000, "tags": [],
                   "zoom_factor": None, "owner": None, "name": "Bach", "hosted": False, "archived": False,
                   "members": [], "blank_color": None}]
json.dump(state, open(sys.argv[1], "w"))
PY

start
xdotool windowsize --sync "$WIN" 1280 800 2>/dev/null || xdotool windowsize "$WIN" 1280 800
title() { count "$1" "$2" "$3" "$4" 'abs(r*255-242) < 3 && abs(g*255-221) < 3 && abs(b*255-184) < 3'; }
until_n title 140 45 130 45 -ge 10 || fail "no #F2DDB8 hero title: $N pixels"
cp "$T/shot.png" "${HOME_SHOT:-/dev/null}" 2>/dev/null || true

click "$SX" "$SY"
shot; cp "$T/shot.png" "${SIGNIN_SHOT:-/dev/null}" 2>/dev/null || true
click "$GX" "$GY"
until_file_has '"token": *"desk-code-' "$SESSION"
grep -q '"token": *"desk-code-' "$SESSION" || fail "no browser session stored: $(cat "$SESSION" 2>/dev/null)"
settle; shot; cp "$T/shot.png" "${SIGNEDIN_SHOT:-/dev/null}" 2>/dev/null || true

grep -q '"AB12"' "$STATE" || fail "the room left the user state before its deletion"
click "$DX" "$DY"
shot; cp "$T/shot.png" "${CONFIRM_SHOT:-/dev/null}" 2>/dev/null || true
echo '{"cmd":"answer","method":"GET","path":"/api/rooms/recent","status":200,"body":"{\"rooms\":[]}"}' >&9
click "$CX" "$CY"
room_gone() { ! grep -q '"AB12"' "$STATE" 2>/dev/null; }
until_ok room_gone
grep -q '"AB12"' "$STATE" && fail "the room is still in the user state"

quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS home"
