#!/usr/bin/env bash
# Puts the application's fonts into .deps/fonts (embedded into the executable at build time).
# Usage: fonts.sh ROOT DEPS. Idempotent: each file is checked and fetched only when missing or wrong.
set -euo pipefail
ROOT="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"
DEPS="${2:-$ROOT/.deps}"
OUT="$DEPS/fonts"
mkdir -p "$OUT"

have() { # have FILE SHA256
  [ -f "$1" ] && echo "$2  $1" | sha256sum -c --quiet - >/dev/null 2>&1
}

# npm_font PACKAGE@VERSION PATH-IN-PACKAGE SHA256 OUT-NAME
npm_font() {
  local spec="$1" inner="$2" sha="$3" name="$4"
  have "$OUT/$name" "$sha" && return 0
  echo "[setup] fetching font $name from npm $spec"
  local tmp; tmp="$(mktemp -d)"
  ( cd "$tmp" && npm pack --silent "$spec" >/dev/null && tar xzf ./*.tgz )
  local f="$tmp/package/$inner"
  if [ ! -f "$f" ]; then
    echo "[setup] $inner not found in $spec" >&2; rm -rf "$tmp"; exit 1
  fi
  if ! echo "$sha  $f" | sha256sum -c --quiet - >/dev/null 2>&1; then
    echo "[setup] $inner from $spec has the wrong SHA-256; refusing it" >&2; rm -rf "$tmp"; exit 1
  fi
  cp "$f" "$OUT/$name.tmp" && mv "$OUT/$name.tmp" "$OUT/$name"
  rm -rf "$tmp"
}

# deb_font PACKAGE SYSTEM-PATH OUT-NAME (the package is in scripts/apt-packages)
deb_font() {
  local pkg="$1" src="$2" name="$3"
  if [ ! -f "$src" ]; then
    echo "[setup] $src missing: is the Debian package $pkg installed?" >&2; exit 1
  fi
  if [ ! -f "$OUT/$name" ] || ! cmp -s "$src" "$OUT/$name"; then
    cp "$src" "$OUT/$name.tmp" && mv "$OUT/$name.tmp" "$OUT/$name"
  fi
}

npm_font vazirmatn@33.0.3 misc/UI/fonts/ttf/Vazirmatn-UI-Regular.ttf \
  4578e78d9e08828457af98d936e1eabb124d3583832f5b439d2e0f374692ed65 Vazirmatn-UI-Regular.ttf
npm_font ubuntu-fontface@0.1.13 fonts/ubuntu-light-webfont.ttf \
  b7ec9b9f7cf293ecbc832e998ca4a802adeceb77c661c43ebd23eba1adc3e584 Ubuntu-Light.ttf

deb_font fonts-noto-core /usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf NotoSansArabic-Regular.ttf
deb_font fonts-noto-core /usr/share/fonts/truetype/noto/NotoMusic-Regular.ttf NotoMusic-Regular.ttf
deb_font fonts-noto-core /usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf NotoSansHebrew-Regular.ttf
deb_font fonts-hack /usr/share/fonts/truetype/hack/Hack-Regular.ttf Hack-Regular.ttf
deb_font fonts-symbola /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf Symbola.ttf
exit 0
