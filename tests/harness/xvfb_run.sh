#!/usr/bin/env bash
# xvfb-run on a display number of its own. "xvfb-run -a" picks the first number without a lock
# file, so two runs started in the same instant can pick one number: the second server fails and
# its command meets the first server with the wrong cookie ("Authorization required"). Here the
# number is chosen under a lock shared by every run, and held for the run's life.
# Usage: the arguments of xvfb-run (its -a is dropped; -n is chosen here).
set -u
dir="${TMPDIR:-/tmp}/cantelior-xvfb"
mkdir -p "$dir" 2>/dev/null
args=()
for a in "$@"; do
  [ "${#args[@]}" = 0 ] && [ "$a" = -a ] && continue
  args+=("$a")
done
held=""
{
  flock 9
  for n in $(seq 100 999); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    # A number taken by a run still alive (its server may not have made its lock yet).
    if [ -f "$dir/$n" ]; then
      read -r pid < "$dir/$n" 2>/dev/null
      [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null && continue
    fi
    echo $$ > "$dir/$n"; held="$n"; break
  done
} 9>"$dir/lock"
[ -n "$held" ] || { echo "xvfb_run: no free display number" >&2; exit 1; }
trap 'rm -f "$dir/$held"' EXIT
xvfb-run -n "$held" "${args[@]}"
