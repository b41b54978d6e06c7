#!/usr/bin/env bash
# The opening 800 × 600 window and a 1280 × 800 one in the real cantelior under Xvfb, at places
# from fit_layout (windows): the violin row's Bow button, a comment popup near the right edge, the
# comments panel, the new-comment area, Add Pages scrolled and opened again, the gear's tooltip and
# the home screen. One launch a size: the home screen first, then the score opened from it. Each
# window's fill is read inside the window's bounds. With SHOTS set, the screenshots are kept there.
# Usage: windows.sh CANTELIOR FIT_LAYOUT (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; LAYOUT="$2"
source "$(dirname "$0")/../harness/xvfb.sh"
keep() { [ -n "${SHOTS:-}" ] && cp "$T/shot.png" "$SHOTS/$1.png"; return 0; }

# User "ana" with the violin row, and no recent score (so a start without one shows the home screen).
fresh_user() {
  mkdir -p "$XDG_CONFIG_HOME/zorvyvemu"
  echo '{"username": "ana", "items": [], "show_guitar_toolbar": false, "show_violin_toolbar": true}' \
    > "$XDG_CONFIG_HOME/zorvyvemu/history.json"
}
# The file dialogs: a stand-in zenity that picks the file named in $T/pick (the score for Ctrl+O,
# a one-page source for Add Pages).
printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj' 'trailer << /Root 1 0 R >>' '%%EOF' \
  > "$T/source.pdf"
mkdir -p "$T/bin"; printf '#!/bin/sh\ncat "%s"\n' "$T/pick" > "$T/bin/zenity"; chmod +x "$T/bin/zenity"
export PATH="$T/bin:$PATH"

near() { echo "abs(r*255-$1) < $4 && abs(g*255-$2) < $4 && abs(b*255-$3) < $4"; }
# The dialogs' and popups' dark fills (#191715 and the look's window fill) and light text.
dark() { count "$1" "$2" "$3" "$4" 'r < 0.13 && g < 0.12 && b < 0.11'; }
light() { count "$1" "$2" "$3" "$4" 'r > 0.8 && g > 0.75 && b > 0.7'; }
white() { count "$1" "$2" "$3" "$4" 'r > 0.98 && g > 0.98 && b > 0.98'; }
at() { awk -v k="$1" '$1 == k { print $2, $3; exit }' "$T/layout"; }

for SIZE in 800x600 1280x800; do
  W="${SIZE%x*}"; H="${SIZE#*x}"
  fresh_user
  "$LAYOUT" "$T/score.pdf" windows "$W" "$H" > "$T/layout" || fail "fit_layout failed"
  for k in pin page file add gear; do [ -n "$(at $k)" ] || fail "no $k in the layout: $(cat "$T/layout")"; done
  # The home screen, sized before any score loads (a score's first zoom follows the window's width).
  start
  [ "$W" = 800 ] || xdotool windowsize --sync "$WIN" "$W" "$H" 2>/dev/null || xdotool windowsize "$WIN" "$W" "$H"
  move 5 "$((H - 5))"; settle; shot; keep "$SIZE-home"

  # The score by Ctrl+O: the page shown, then zoom 100%, as fit_layout lays the page out.
  echo "$T/score.pdf" > "$T/pick"; xdotool key ctrl+o
  until_n white "$((W / 2 - 100))" "$((H / 2))" 200 40 -ge 7000 || fail "no page shown at $SIZE: $N white pixels"
  xdotool key ctrl+0; settle
  move 5 "$((H - 5))"; settle; shot; keep "$SIZE-board"

  # The comment popup: opened by its pin 150 points from the right edge, kept inside the window.
  read -r PX PY < <(at pin)
  click "$PX" "$PY"; move 5 "$((H - 5))"
  # Its dark fill beside the pin, within the board (the board's scroll bar is the last 10 points).
  until_n dark "$((PX - 340))" "$((PY - 10))" "$((W - 10 - PX + 340))" 40 -ge 8000 || fail "no popup by the pin at $SIZE"
  keep "$SIZE-popup"
  xdotool key Escape; settle

  # The comments panel.
  xdotool key ctrl+m; settle; shot; keep "$SIZE-panel"
  xdotool key ctrl+m; settle

  # The new-comment area on the page.
  read -r QX QY < <(at page)
  xdotool key c; settle; click "$QX" "$QY"; move 5 "$((H - 5))"; settle; shot; keep "$SIZE-composer"
  xdotool key Escape; settle

  # Add Pages from the File menu, with the stand-in file dialog; scrolled, closed, opened again.
  read -r FX FY < <(at file); read -r AX AY < <(at add)
  echo "$T/source.pdf" > "$T/pick"
  click "$FX" "$FY"; click "$AX" "$AY"; move "$((W / 2))" "$((H / 2))"
  until_n dark $((W / 2 - 100)) $((H / 2 - 100)) 200 200 -ge 20000 || fail "no Add Pages dialog at $SIZE"
  keep "$SIZE-addpages"
  xdotool click --repeat 8 --delay 20 5
  settle; shot; keep "$SIZE-addpages-scrolled"
  xdotool key Escape; settle
  click "$FX" "$FY"; click "$AX" "$AY"; move "$((W / 2))" "$((H / 2))"
  until_n dark $((W / 2 - 100)) $((H / 2 - 100)) 200 200 -ge 20000 || fail "no Add Pages dialog again at $SIZE"
  keep "$SIZE-addpages-again"
  xdotool key Escape; settle

  # The gear's tooltip at the top-right corner (shown on the hover's frames, no delay).
  read -r GX GY < <(at gear)
  move "$GX" "$GY"; settle; shot; keep "$SIZE-tooltip"
  quit
  [ "$RC" = 0 ] || fail "exit code $RC at $SIZE"
done
echo "PASS windows at 800 and 1280"
