#!/usr/bin/env bash
# Checks the apt-entry parser used by scripts/setup on fixtures of both entry forms.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
. "$HERE/../../scripts/lib/apt_source.sh"
F="$HERE/fixtures"
fails=0

# expect NAME CODENAME EXPECTED_STANZA FILE...  (EXPECTED_STANZA empty: no entry is found)
expect() {
  local name="$1" codename="$2" want="$3" got
  shift 3
  if apt_source_find "$codename" "$@"; then got="$(apt_source_src_stanza)"; else got=""; fi
  if [ "$got" != "$want" ]; then
    printf 'FAIL %s\n--- want\n%s\n--- got\n%s\n' "$name" "$want" "$got"
    fails=$((fails + 1))
  elif printf '%s' "$got" | grep -qi 'trusted'; then
    printf 'FAIL %s: the entry is marked trusted\n' "$name"; fails=$((fails + 1))
  else
    printf 'ok   %s\n' "$name"
  fi
}

stanza() {  # URI SUITE [SIGNED_BY]
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main' "$1" "$2"
  [ -n "${3:-}" ] && printf '\nSigned-By: %s' "$3"
  return 0
}

KEY=/usr/share/keyrings/example-archive-keyring.gpg
expect "deb822: the release entry with main, past security, contrib-only and disabled stanzas" bookworm \
  "$(stanza http://mirror.example/pub/debian bookworm "$KEY")" "$F/debian.sources"
expect "deb822: a stanza of another distribution is passed over" bookworm \
  "" "$F/other.sources"
expect "deb822: an inline key block is kept whole" bookworm \
  "$(stanza http://keyed.example/debian bookworm "$(printf '\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mDMEZ0000000000000000\n -----END PGP PUBLIC KEY BLOCK-----')")" \
  "$F/inline-key.sources"
expect "one-line: options in brackets give the key; comments and other suites skipped" bookworm \
  "$(stanza http://plain.example/debian bookworm "$KEY")" "$F/sources.list"
expect "one-line: an entry without a key stays without one (CRLF line)" bookworm \
  "$(stanza http://unsigned.example/debian bookworm)" "$F/unsigned.list"
expect "one-line: a longer suite name and a deb-src without main do not match" bookworm \
  "" "$F/none.list"
expect "files are read in order; missing ones are skipped" bookworm \
  "$(stanza http://plain.example/debian bookworm "$KEY")" \
  "$F/missing.sources" "$F/other.sources" "$F/sources.list" "$F/debian.sources"
expect "the codename must match" trixie "" "$F/debian.sources" "$F/sources.list"
expect "no codename finds nothing" "" "" "$F/debian.sources"

[ "$fails" -eq 0 ] || { echo "$fails failed"; exit 1; }
echo "all passed"
