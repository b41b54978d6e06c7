# The windowed cross run under Xvfb: the real cantelior with the test driver in its window and the
# partner in a window of its own, on the loopback relay. Passes with exit 0, the pass line, and
# painted_ios_stroke left null (windowed runs skip the painted check).
# cross_window.sh CANTELIOR PARTNER NODE PEERS_DIR; run inside xvfb-run -a -s "-screen 0 1280x800x24".
set -uo pipefail
APP="$1" PARTNER="$2" NODE="$3" PEERS="$4"
export LIBGL_ALWAYS_SOFTWARE=1
T="$(mktemp -d)"; DPID=""; PPID2=""
cleanup() { kill "$DPID" "$PPID2" "$RELAY_PID" 2>/dev/null; rm -rf "$T"; }
trap cleanup EXIT
export HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config"; mkdir -p "$HOME"
unset VEMU_HISTORY_DIR VEMU_CREDENTIAL_DIR VEMU_TEST_DRIVER VEMU_TEST_HEADLESS

fail() {
  echo "FAIL: $*"
  for f in out err pout; do [ -f "$T/$f" ] && sed "s/^/  $f: /" "$T/$f"; done
  exit 1
}

coproc RELAY { exec "$NODE" "$PEERS/relay.mjs"; }
RELAY_PID=$RELAY_PID
PORT=""
while read -r -t 20 line <&"${RELAY[0]}"; do
  case "$line" in port\ *) PORT="${line#port }"; break ;; esac
done
[ -n "$PORT" ] || fail "the relay did not start"
exec 3<&"${RELAY[0]}" 4>&"${RELAY[1]}"
cat <&3 >"$T/relay.log" &  # drained, so the relay never blocks on its output
echo '{"cmd":"token","token":"partner-token","name":"iOSClient"}' >&4
URL="ws://127.0.0.1:$PORT/ws/?p=linux&v=0.1.43"

env CRDT_SERVER_URL="$URL" AUTH_SERVER_URL="http://127.0.0.1:9" VEMU_CROSS_TEST_FILE="$T/status.json" \
  VEMU_CROSS_PHASE_TIMEOUT_SECS=40 VEMU_CROSS_TOTAL_TIMEOUT_SECS=150 VEMU_TEST_RUN_ID=cross-window \
  "$APP" --test-driver=cross-prod >"$T/out" 2>"$T/err" &
DPID=$!
timeout 20 xdotool search --sync --name '^Cantelior$' >/dev/null || fail "no window titled Cantelior"
env CRDT_SERVER_URL="$URL" "$PARTNER" "$T/status.json" partner-token >"$T/pout" 2>&1 &
PPID2=$!

# A look at both windows once the partner's marks are in.
for _ in $(seq 120); do
  grep -q "received iOS annotations" "$T/out" 2>/dev/null && break
  kill -0 "$DPID" 2>/dev/null || break
  sleep 0.5
done
[ -n "${KEEP_SHOT:-}" ] && import -window root "$KEEP_SHOT"

wait "$DPID"; RC=$?; DPID=""
[ "$RC" -eq 0 ] || fail "the desktop ended with $RC"
grep -q '^\[CROSS_TEST_PASS\] desktop$' "$T/out" || fail "no pass line"
grep -q '"painted_ios_stroke": null' "$T/status.json" || fail "painted_ios_stroke is not null: $(cat "$T/status.json")"
grep -q '"status": "passed"' "$T/status.json" || fail "status is not passed"
for _ in $(seq 50); do kill -0 "$PPID2" 2>/dev/null || break; sleep 0.1; done
echo "PASS"
