#!/usr/bin/env bash
# Rooms on the real cantelior under Xvfb: sharing a score shows its code as a QR code that a
# reader decodes, and Copy puts the code on the clipboard; a peer's flashes paint on the page; with
# the relay gone at 800 × 600, the connection notice stays whole beside the open room window.
# Usage: rooms.sh CANTELIOR CASE
# Run inside xvfb-run -a -s "-screen 0 1280x800x24".
APP="$1"; CASE="$2"
source "$(dirname "$0")/../harness/xvfb.sh"
PEERS="$(dirname "$0")/../peers"

make_pdf() {
  printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
    '2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >> endobj' \
    '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj' \
    '5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj' \
    'trailer << /Root 1 0 R >>' '%%EOF' > "$1"
}

# The fake service on a free port, for the developer sign-in.
start_service() {
  mkfifo "$T/svc_in"
  node "$PEERS/fake_service.mjs" < "$T/svc_in" > "$T/svc_out" 2>&1 &
  SVC=$!
  exec 9>"$T/svc_in"
  until_file_has '^port ' "$T/svc_out"
  SVC_PORT="$(sed -n 's/^port //p' "$T/svc_out" | head -n1)"
  [ -n "$SVC_PORT" ] || fail "the fake service did not start"
  trap 'kill "$PID" "${SVC:-}" "${RELAY:-}" "${MEMBER:-}" 2>/dev/null; rm -rf "$T"' EXIT
}

# find_colour R G B X Y W H: the first pixel of that region of the screenshot within 12 of the colour, as "X Y".
find_colour() {
  convert "$T/shot.png" -crop "$6x$7+$4+$5" +repage -depth 8 txt:- |
    awk -v R="$1" -v G="$2" -v B="$3" -v X="$4" -v Y="$5" -F'[ ,:()]+' 'NR>1 { dr=$3-R; dg=$4-G; db=$5-B;
      if (dr<0)dr=-dr; if (dg<0)dg=-dg; if (db<0)db=-db; if (dr<=12 && dg<=12 && db<=12) { print $1+X, $2+Y; exit } }'
}

# The test relay on a free port.
start_relay() {
  mkfifo "$T/relay_in"
  node "$PEERS/relay.mjs" < "$T/relay_in" > "$T/relay_out" 2>&1 &
  RELAY=$!
  exec 8>"$T/relay_in"
  until_file_has '^port ' "$T/relay_out"
  RELAY_PORT="$(sed -n 's/^port //p' "$T/relay_out" | head -n1)"
  [ -n "$RELAY_PORT" ] || fail "the relay did not start"
  trap 'kill "$PID" "${SVC:-}" "${RELAY:-}" "${MEMBER:-}" 2>/dev/null; rm -rf "$T"' EXIT
}

white() { count "$1" "$2" "$3" "$4" 'r > 0.98 && g > 0.98 && b > 0.98'; }
# share_button: the brass "Share room" button, low in the window above the bottom bar, as "X Y" in AT.
share_button() { AT="$(find_colour 210 160 92 400 480 400 90)"; [ -n "$AT" ]; }
room_code() { CODE="$(xclip -selection clipboard -o 2>/dev/null)"; [[ "$CODE" =~ ^[A-Z0-9]{10}$ ]]; }

# share ROOM-URL: opens the score, signs in as the developer persona and shares it; CODE is the room's.
share() {
  start_service
  make_pdf "$T/Etude.pdf"
  export AUTH_SERVER_URL="http://127.0.0.1:$SVC_PORT" CRDT_SERVER_URL="$1" VEMU_DEV_PERSONA=anna
  start "$T/Etude.pdf"
  until_n white 300 440 200 40 -ge 7000 || fail "no page shown: $N white pixels"
  xdotool key --window "$WIN" ctrl+shift+h
  # Below the bars the form scrolls at 800 × 600: the wheel to its end, the pointer then off it.
  scrolled_to_share() { move 600 420; xdotool click 5; move 100 300; shot; share_button; }
  until_ok scrolled_to_share || fail "no Share room button"
  [ -n "${SHOTS:-}" ] && cp "$T/shot.png" "$SHOTS/share-form.png"
  click $(echo "$AT" | awk '{print $1+20, $2+8}')
  until_ok room_code || fail "sharing put '$CODE' on the clipboard"
}

# flash_pixels X Y W H: pixels of the region within 3 of (255, 127, 127).
flash_pixels() { count "$1" "$2" "$3" "$4" 'abs(r-1)<=3/255 && abs(g-127/255)<=3/255 && abs(b-127/255)<=3/255'; }

case "$CASE" in
  flash)
    start_relay
    share "ws://127.0.0.1:$RELAY_PORT/ws"
    xdotool key --window "$WIN" Escape  # the window closes; the page shows
    # The member joins once the room stands on the relay.
    until_file_has '"type":"InitRoom"' "$T/relay_out" || fail "the room never reached the relay"
    node "$PEERS/yjs_member.mjs" "ws://127.0.0.1:$RELAY_PORT/ws" "$CODE" ben-token < <(
      sleep 1
      # Flashes for as long as the screenshots may look (a loaded machine takes seconds a shot).
      for _ in $(seq 90); do
        echo '{"cmd":"msg","msg":{"type":"PresenterFlash","room_code":"'"$CODE"'","user":"ben","page_index":0,"pos":[0.5,0.12],"radius_pts":28}}'
        sleep 1.2
      done) > "$T/member_out" 2>&1 &
    MEMBER=$!
    until_n flash_pixels 0 150 790 400 -ge 200 || fail "no flash painted (${N:-0} pixels)"
    [ -n "${SHOTS:-}" ] && cp "$T/shot.png" "$SHOTS/flash.png"
    ;;
  quit-in-room)
    start_relay
    share "ws://127.0.0.1:$RELAY_PORT/ws"
    until_file_has '"type":"InitRoom"' "$T/relay_out" || fail "the room never reached the relay"
    ;;
  share-qr)
    share "ws://127.0.0.1:1/ws"  # nobody listens: the room waits to connect
    # Right after Share, while "Room code copied to clipboard!" still shows, the QR code reads: on
    # the first screenshot with the room's window (its Copy button, the skinned button right of the code).
    SHARED="$CODE"
    room_view() { AT="$(find_colour 90 74 56 430 180 130 160)"; [ -n "$AT" ]; }
    until_shot room_view || fail "no Copy button"
    [ -n "${SHOTS:-}" ] && cp "$T/shot.png" "$SHOTS/room-view.png"
    CODE="$(zbarimg -q --raw "$T/shot.png" | head -n1)"
    [ "$CODE" = "$SHARED" ] || fail "the QR code reads '$CODE' beside the toast, the room is '$SHARED'"
    # Empty the clipboard, then the window's Copy button puts it back.
    printf 'x' | xclip -selection clipboard
    click $(echo "$AT" | awk '{print $1+12, $2+10}')
    copied() { GOT="$(xclip -selection clipboard -o 2>/dev/null)"; [ "$GOT" = "$CODE" ]; }
    until_ok copied || fail "after Copy the clipboard holds '$GOT', not '$CODE'"
    shot
    GOT="$(zbarimg -q --raw "$T/shot.png" | head -n1)"
    [ "$GOT" = "$CODE" ] || fail "the QR code reads '$GOT' beside the toast after Copy, not '$CODE'"
    ;;
  fit)
    # The host's room window with a second member, presenting, at 800 × 600 and 1280 × 800: the
    # roster's buttons apart, the window's scroll bar and its end reached by the wheel; then the
    # relay gone: the connection notice on the board, under the bars.
    keep() { [ -n "${SHOTS:-}" ] && cp "$T/shot.png" "$SHOTS/$1.png"; return 0; }
    start_relay
    share "ws://127.0.0.1:$RELAY_PORT/ws"
    until_file_has '"type":"InitRoom"' "$T/relay_out" || fail "the room never reached the relay"
    # Its input held open on a pipe that ends with this script (a sleep there would outlive it and
    # hold ctest's output open).
    mkfifo "$T/member_in"
    node "$PEERS/yjs_member.mjs" "ws://127.0.0.1:$RELAY_PORT/ws" "$CODE" ben-token < "$T/member_in" > "$T/member_out" 2>&1 &
    MEMBER=$!
    exec 7>"$T/member_in"
    until_file_has '"type":"JoinRoom"' "$T/relay_out" || fail "the second member never joined"
    settle
    xdotool key --window "$WIN" ctrl+shift+p
    for SIZE in 800x600 1280x800; do
      W="${SIZE%x*}"; H="${SIZE#*x}"
      xdotool windowsize --sync "$WIN" "$W" "$H" 2>/dev/null || xdotool windowsize "$WIN" "$W" "$H"
      move "$((W - 200))" "$((H / 2))"
      # The gold of "Stop Presenting" in the window's right half.
      presenting() { [ -n "$(find_colour 210 160 92 "$((W / 2))" 0 "$((W / 2))" "$H")" ]; }
      until_shot presenting || fail "no presenter buttons at $SIZE"
      keep "room-$SIZE"
      xdotool click --repeat 10 --delay 20 5
      settle; shot; keep "room-$SIZE-scrolled"
      xdotool click --repeat 10 --delay 20 4
    done
    xdotool key --window "$WIN" Escape
    kill "$MEMBER" "$RELAY" 2>/dev/null; wait "$RELAY" 2>/dev/null
    # The notice's dark red (90, 40, 40) below the bars, none in the window's top 100 points at 800.
    banner() { count "$1" "$2" "$3" "$4" 'abs(r*255-90) < 3 && abs(g*255-40) < 3 && abs(b*255-40) < 3'; }
    until_n banner 0 0 1280 800 -ge 500 || fail "no connection notice: $N pixels"
    keep "banner-1280x800"
    xdotool windowsize --sync "$WIN" 800 600 2>/dev/null || xdotool windowsize "$WIN" 800 600
    until_n banner 0 0 800 600 -ge 500 || fail "no connection notice at 800: $N pixels"
    keep "banner-800x600"
    ;;
  notice-beside-room)
    # At 800 × 600 the host's room window stays open as the relay goes: the connection notice is
    # whole beside it, as wide and with as much of its text as once the window is closed.
    keep() { [ -n "${SHOTS:-}" ] && cp "$T/shot.png" "$SHOTS/$1.png"; return 0; }
    start_relay
    share "ws://127.0.0.1:$RELAY_PORT/ws"
    until_file_has '"type":"InitRoom"' "$T/relay_out" || fail "the room never reached the relay"
    room_view() { [ -n "$(find_colour 90 74 56 430 180 130 160)" ]; }
    until_shot room_view || fail "no room window"
    kill "$RELAY" 2>/dev/null; wait "$RELAY" 2>/dev/null
    # The notice's fill (90, 40, 40): its box "X0 Y0 X1 Y1" in BOX; its text (255, 220, 220, and
    # its edges on the fill) counted inside the box in TEXT.
    FILL='abs(r*255-90) < 3 && abs(g*255-40) < 3 && abs(b*255-40) < 3'
    notice() {
      BOX="$(points 0 0 800 600 "$FILL" | awk 'NR == 1 { x0 = x1 = $1; y0 = y1 = $2 }
        { if ($1 < x0) x0 = $1; if ($1 > x1) x1 = $1; if ($2 < y0) y0 = $2; if ($2 > y1) y1 = $2 }
        END { if (NR >= 500) print x0, y0, x1, y1 }')"
      [ -n "$BOX" ] || return 1
      read -r NX0 NY0 NX1 NY1 <<< "$BOX"
      TEXT="$(count "$NX0" "$NY0" $((NX1 + 1 - NX0)) $((NY1 + 1 - NY0)) 'r > 0.55 && r*255 - g*255 > 20 && r*255 - g*255 < 60 && abs(g - b) < 0.03')"
      [ "$TEXT" -ge 100 ]
    }
    until_shot notice || fail "no connection notice beside the room window (box '$BOX', ${TEXT:-0} text pixels)"
    room_view || fail "the room window closed"
    keep notice-beside-room
    OPEN_BOX="$BOX"; OPEN_TEXT="$TEXT"
    xdotool key --window "$WIN" Escape
    alone() { ! room_view && notice; }
    until_shot alone || fail "no connection notice once the room window closed"
    keep notice-alone
    read -r AX0 _ AX1 _ <<< "$BOX"; read -r OX0 _ OX1 _ <<< "$OPEN_BOX"
    [ $((OX1 - OX0)) = $((AX1 - AX0)) ] || fail "beside the room window the notice is $((OX1 - OX0)) wide ($OPEN_BOX), alone $((AX1 - AX0))"
    [ $((OPEN_TEXT * 10)) -ge $((TEXT * 9)) ] || fail "beside the room window $OPEN_TEXT of the notice's $TEXT text pixels show"
    echo "notice beside the room window at $OPEN_BOX ($OPEN_TEXT text pixels), alone at $BOX ($TEXT)"
    ;;
  *) fail "unknown case $CASE" ;;
esac
quit
[ "$RC" = 0 ] || fail "exit code $RC"
echo PASS
