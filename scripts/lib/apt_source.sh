# Finds the system's Debian main entry in its own apt configuration (sourced by scripts/setup).
#
#   apt_source_find CODENAME FILE...
#     Reads deb822 stanzas from *.sources files and one-line entries from the others, and takes the
#     first enabled entry of type deb or deb-src whose suites hold CODENAME and whose components
#     hold main. On success sets APT_URI, APT_SUITE and APT_SIGNED_BY (empty when the entry names
#     no key: apt then uses its trusted keyrings) and returns 0; otherwise returns 1.
#   apt_source_src_stanza
#     Prints a deb822 deb-src stanza for the entry found.
#
# Plain bash only. An entry is never marked trusted: without a key it is checked against apt's own.

_apt_trim() {
  local s="$1"
  s="${s#"${s%%[![:space:]]*}"}"
  s="${s%"${s##*[![:space:]]}"}"
  printf '%s' "$s"
}

# _apt_has WORD LIST: LIST (space separated) holds WORD.
_apt_has() {
  local w
  for w in $2; do [ "$w" = "$1" ] && return 0; done
  return 1
}

# Checks one deb822 stanza held in the _st_* variables.
_apt_stanza_done() {
  local codename="$1"
  [ -n "$_st_types$_st_uris" ] || return 1
  case "${_st_enabled,,}" in no|false|0) return 1 ;; esac
  _apt_has deb "$_st_types" || _apt_has deb-src "$_st_types" || return 1
  _apt_has "$codename" "$_st_suites" || return 1
  _apt_has main "$_st_components" || return 1
  local uri
  for uri in $_st_uris; do break; done
  [ -n "$uri" ] || return 1
  APT_URI="$uri"; APT_SUITE="$codename"; APT_SIGNED_BY="$_st_signed"
  return 0
}

_apt_find_deb822() {
  local codename="$1" file="$2" line key value field=""
  _st_types=""; _st_uris=""; _st_suites=""; _st_components=""; _st_signed=""; _st_enabled=""
  while IFS= read -r line || [ -n "$line" ]; do
    line="${line%$'\r'}"
    if [ -z "$(_apt_trim "$line")" ]; then
      _apt_stanza_done "$codename" && return 0
      _st_types=""; _st_uris=""; _st_suites=""; _st_components=""; _st_signed=""; _st_enabled=""
      field=""
      continue
    fi
    case "$line" in
      '#'*) continue ;;
      [[:space:]]*)
        # Continuation line: only Signed-By (an inline key block) keeps its lines.
        if [ "$field" = "signed-by" ]; then
          _st_signed+=$'\n'"$line"
        fi
        continue ;;
    esac
    key="${line%%:*}"
    [ "$key" = "$line" ] && { field=""; continue; }
    value="$(_apt_trim "${line#*:}")"
    field="${key,,}"
    case "$field" in
      types) _st_types="$value" ;;
      uris) _st_uris="$value" ;;
      suites) _st_suites="$value" ;;
      components) _st_components="$value" ;;
      signed-by) _st_signed="$value" ;;
      enabled) _st_enabled="$value" ;;
    esac
  done < "$file"
  _apt_stanza_done "$codename"
}

_apt_find_one_line() {
  local codename="$1" file="$2" line type opts uri suite rest signed o
  while IFS= read -r line || [ -n "$line" ]; do
    line="${line%$'\r'}"
    line="${line%%#*}"
    line="$(_apt_trim "$line")"
    [ -n "$line" ] || continue
    type="${line%%[[:space:]]*}"
    [ "$type" = "deb" ] || [ "$type" = "deb-src" ] || continue
    rest="$(_apt_trim "${line#"$type"}")"
    opts=""
    if [ "${rest:0:1}" = "[" ]; then
      case "$rest" in *']'*) ;; *) continue ;; esac
      opts="${rest#[}"; opts="${opts%%]*}"
      rest="$(_apt_trim "${rest#*]}")"
    fi
    read -r uri suite rest <<< "$rest"
    [ -n "$uri" ] && [ "$suite" = "$codename" ] || continue
    _apt_has main "$rest" || continue
    signed=""
    for o in $opts; do
      case "${o,,}" in signed-by=*) signed="${o#*=}" ;; esac
    done
    APT_URI="$uri"; APT_SUITE="$codename"; APT_SIGNED_BY="$signed"
    return 0
  done < "$file"
  return 1
}

apt_source_find() {
  local codename="$1" f
  shift
  APT_URI=""; APT_SUITE=""; APT_SIGNED_BY=""
  [ -n "$codename" ] || return 1
  for f in "$@"; do
    [ -f "$f" ] && [ -r "$f" ] || continue
    case "$f" in
      *.sources) _apt_find_deb822 "$codename" "$f" && return 0 ;;
      *) _apt_find_one_line "$codename" "$f" && return 0 ;;
    esac
  done
  return 1
}

apt_source_src_stanza() {
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n' "$APT_URI" "$APT_SUITE"
  if [ -n "$APT_SIGNED_BY" ]; then
    printf 'Signed-By: %s\n' "$APT_SIGNED_BY"
  fi
}
