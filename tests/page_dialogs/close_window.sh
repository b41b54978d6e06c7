#!/usr/bin/env bash
# The window destroyed from outside (xdotool windowclose, as xkill or a desktop logging out does)
# while "Adding pages..." runs, in the real cantelior under Xvfb at W × H: the app exits with code 0
# and no X error, the score is whole (its old bytes, or a valid PDF with the three pages added)
# and nothing but the score, its backup and its annotation file is left beside it.
# Usage: close_window.sh CANTELIOR WxH (inside xvfb-run -a -s "-screen 0 1280x800x24").
APP="$1"; SIZE="${2:-800x600}"; W="${SIZE%x*}"; H="${SIZE#*x}"
source "$(dirname "$0")/../harness/xvfb.sh"

# A long score (PAGES pages of thin lines, each its own content, with its cross-reference table),
# so the insertion's merge and its writes take a while.
PAGES=12000
mkdir -p "$T/doc"
python3 - "$T/doc/score.pdf" "$PAGES" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
kids = []
for i in range(n):
    content = b"0 0 0 RG 0.4 w " + b" ".join(b"%d %d m 600 %d l" % (10 + i % 50, y, y) for y in range(740, 100, -9)) + b" S"
    objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R >>" % len(objs))
    kids.append(b"%d 0 R" % len(objs))
objs[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % n
out = bytearray(b"%PDF-1.4\n")
offsets = []
for i, o in enumerate(objs):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for off in offsets:
    out += b"%010d 00000 n \n" % off
out += b"trailer << /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(path, "wb").write(out)
PY
cp "$T/doc/score.pdf" "$T/old.pdf"

start "$T/doc/score.pdf"
if [ "$SIZE" != 800x600 ]; then
  xdotool windowsize --sync "$WIN" "$W" "$H" 2>/dev/null || xdotool windowsize "$WIN" "$W" "$H"
fi
white() { count "$1" "$2" "$3" "$4" 'r > 0.98 && g > 0.98 && b > 0.98'; }
until_n white $((W / 2 - 100)) $((H / 2 + 140)) 200 40 -ge 7000 || fail "no white page: $N white pixels"
settle

# File, "Insert Blank Page...": its dialog, centred, shades the page.
click 15 10
click 60 64
until_n white $((W / 2 - 100)) $((H / 2 + 140)) 200 40 -lt 100 || fail "no dialog over the page: $N white pixels"
# "+" twice, then "Insert 3 pages", where the dialog lays them out at each size (taller than the
# window at 800 x 600).
case "$SIZE" in
  800x600) PLUS="355 138"; CONFIRM="562 583" ;;
  1280x800) PLUS="595 232"; CONFIRM="802 659" ;;
  *) fail "no dialog places for $SIZE" ;;
esac
click $PLUS; click $PLUS
move $CONFIRM; xdotool mousedown 1 mouseup 1
# The progress window's heading "Adding pages..." in its gold #C8AA78 at the window's centre, and
# the window destroyed while it shows.
gold() { count "$1" "$2" "$3" "$4" 'abs(r*255-200) < 8 && abs(g*255-170) < 8 && abs(b*255-120) < 8'; }
until_n gold $((W / 2 - 180)) $((H / 2 - 60)) 360 120 -ge 20 || fail "no progress window: $N gold pixels"
xdotool windowclose "$WIN" 2>/dev/null || fail "windowclose failed"
for _ in $(seq $((WAIT * 10))); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PID" 2>/dev/null && fail "the app did not exit after its window was destroyed"
wait "$PID"; RC=$?; PID=""
[ "$RC" = 0 ] || fail "exit code $RC"
grep -q "X Error" "$T/out" "$T/err" && fail "an X error in the app's output"

# The score: its old bytes, or whole with the three pages.
if ! cmp -s "$T/old.pdf" "$T/doc/score.pdf"; then
  qpdf --check "$T/doc/score.pdf" >/dev/null 2>&1 || fail "qpdf --check: $(qpdf --check "$T/doc/score.pdf" 2>&1 | head -3)"
  N="$(qpdf --show-npages "$T/doc/score.pdf" 2>/dev/null)"
  [ "$N" = $((PAGES + 3)) ] || fail "the score has $N pages, not $PAGES or $((PAGES + 3))"
  ADDED=yes
fi
LEFT="$(ls -A "$T/doc" | grep -vx -e score.pdf -e score.bak.pdf -e score.vemu)"
[ -z "$LEFT" ] || fail "left beside the score: $LEFT"
echo "PASS close-window $SIZE (pages added: ${ADDED:-no})"
