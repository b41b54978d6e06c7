#!/usr/bin/env bash
# scripts/layers: the client's tree has no upward include and no function declared below its
# definitions; on a small tree it finds each kind and takes no same-named function for another.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$HERE/../.."
fails=0
check() {  # NAME WANT GOT
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- want\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    fails=$((fails + 1))
  else
    printf 'ok   %s\n' "$1"
  fi
}

check "the client's tree" "0 upward include(s)
0 function(s) declared below their definitions" "$("$ROOT/scripts/layers" 2>&1)"

T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/scripts" "$T/client/app" "$T/client/sync" "$T/client/actions" "$T/client/ui"
cp "$ROOT/scripts/layers" "$T/scripts/layers"
cat >"$T/client/app/presence.h" <<'X'
#pragma once
namespace client::app {
struct Flash {
  int age() const;
  int pulse() const;
};
// Defined above.
void forget_departed(State& p,
                     const std::vector<std::pair<int, int>>& members);
int both(int x);
int low_only(int x);
}  // namespace client::app
X
cat >"$T/client/app/presence.cpp" <<'X'
#include "client/app/presence.h"
namespace client::app {
int both(int x) { return x; }
int Flash::pulse() const { return 1; }
}  // namespace client::app
X
cat >"$T/client/sync/room.cpp" <<'X'
#include "client/app/presence.h"
#include "client/actions/driver.h"
namespace client::sync {
void apply() { app::forget_departed(s, {}); }
}  // namespace client::sync
X
cat >"$T/client/actions/driver.cpp" <<'X'
#include "client/actions/driver.h"
namespace client::app {
void forget_departed(State& p, const std::vector<std::pair<int, int>>& members) {
}
int Flash::age() const {
  return 0;
}
int low_only(int x, int y) { return x + y; }
}  // namespace client::app
X
cat >"$T/client/ui/screen.cpp" <<'X'
namespace client::ui {
namespace {
int low_only(int x) { return x; }
}  // namespace
int both(int y) {
  return y;
}
}  // namespace client::ui
X
(cd "$T" && git init -q && git add -A)
check "a small tree" "client/sync/room.cpp (3) -> client/actions/driver.h (4)
1 upward include(s)
client/app/presence.h:3 (2) declares Flash::age, defined in client/actions/driver.cpp:5 (4)
client/app/presence.h:8 (2) declares forget_departed, defined in client/actions/driver.cpp:3 (4)
2 function(s) declared below their definitions" "$("$T/scripts/layers" 2>&1)"

[ "$fails" -eq 0 ] && echo "all passed" || { echo "$fails failed"; exit 1; }
