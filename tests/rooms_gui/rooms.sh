#!/usr/bin/env bash
# Rooms on the real cantelior under Xvfb: sharing a score shows its code as a QR code that a
# reader decodes, and Copy puts the code on the clipboard. Usage: rooms.sh CANTELIOR CASE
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
  for _ in $(seq 100); do grep -q '^port ' "$T/svc_out" && break; sleep 0.1; done
  SVC_PORT="$(sed -n 's/^port //p' "$T/svc_out" | head -n1)"
  [ -n "$SVC_PORT" ] || fail "the fake service did not start"
  trap 'kill "$PID" "$SVC" 2>/dev/null; rm -rf "$T"' EXIT
}

# find_colour R G B X Y W H: the first pixel of that region of the screenshot within 12 of the colour, as "X Y".
find_colour() {
  convert "$T/shot.png" -crop "$6x$7+$4+$5" +repage -depth 8 txt:- |
    awk -v R="$1" -v G="$2" -v B="$3" -v X="$4" -v Y="$5" -F'[ ,:()]+' 'NR>1 { dr=$3-R; dg=$4-G; db=$5-B;
      if (dr<0)dr=-dr; if (dg<0)dg=-dg; if (db<0)db=-db; if (dr<=12 && dg<=12 && db<=12) { print $1+X, $2+Y; exit } }'
}

case "$CASE" in
  share-qr)
    start_service
    make_pdf "$T/Etude.pdf"
    export AUTH_SERVER_URL="http://127.0.0.1:$SVC_PORT" CRDT_SERVER_URL="ws://127.0.0.1:1/ws" VEMU_DEV_PERSONA=anna
    start "$T/Etude.pdf"
    sleep 3
    xdotool key --window "$WIN" ctrl+shift+h
    sleep 1; shot; [ -n "${SHOTS:-}" ] && cp "$T/shot.png" "$SHOTS/share-form.png"
    # The brass "Share room" button, low in the window above the bottom bar.
    AT="$(find_colour 210 160 92 400 480 400 90)"; [ -n "$AT" ] || fail "no Share room button"
    click $(echo "$AT" | awk '{print $1+20, $2+8}')
    # The toast over the window goes after 3 s.
    sleep 5; shot; [ -n "${SHOTS:-}" ] && cp "$T/shot.png" "$SHOTS/room-view.png"
    CODE="$(zbarimg -q --raw "$T/shot.png" | head -n1)"
    [[ "$CODE" =~ ^[A-Z0-9]{10}$ ]] || fail "the QR code reads '$CODE'"
    [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$CODE" ] || fail "sharing did not put the code on the clipboard"
    # Empty the clipboard, then the window's Copy button (the skinned button right of the code) puts it back.
    printf 'x' | xclip -selection clipboard
    AT="$(find_colour 90 74 56 430 70 130 80)"; [ -n "$AT" ] || fail "no Copy button"
    click $(echo "$AT" | awk '{print $1+12, $2+10}')
    sleep 1
    GOT="$(xclip -selection clipboard -o 2>/dev/null)"
    [ "$GOT" = "$CODE" ] || fail "after Copy the clipboard holds '$GOT', not '$CODE'"
    ;;
  *) fail "unknown case $CASE" ;;
esac
quit
echo PASS
