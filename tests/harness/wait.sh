# Waits with a deadline, for the shell tests (sourced, not run). Every wait ends after WAIT seconds
# (60 unless set): long enough for a loaded machine or a sanitizer build. A check is never read
# once after a fixed sleep; it is read again until it holds or the deadline passes.
WAIT="${WAIT:-60}"
# until_ok CMD...: CMD again and again until it succeeds (0) or WAIT seconds pass (1).
until_ok() {
  local end=$((SECONDS + WAIT))
  until "$@"; do [ "$SECONDS" -ge "$end" ] && return 1; sleep 0.2; done
}
# until_file_has REGEX FILE: FILE holds a line matching REGEX (grep -E) within WAIT seconds.
until_file_has() { until_ok grep -Eq "$1" "$2" 2>/dev/null; }
