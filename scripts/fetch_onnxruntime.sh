#!/usr/bin/env bash
# Fetches ONNX Runtime's shared library into .deps/onnxruntime/ from the onnxruntime-node npm
# package (npm pack only: the package's install script is never run), checked by SHA-256.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DIR="$ROOT/.deps/onnxruntime"
SHA=ffb75a925ba05e47b235bb66e3e3911714a80b328a9c9425539feb204aa32a23
LIB="$DIR/libonnxruntime.so"
if [ -f "$LIB" ] && echo "$SHA  $LIB" | sha256sum -c --quiet - 2>/dev/null; then exit 0; fi
echo "[setup] fetching ONNX Runtime"
rm -rf "$DIR"; mkdir -p "$DIR/pkg"
( cd "$DIR/pkg" && npm pack --silent --ignore-scripts onnxruntime-node@1.30.0 >/dev/null )
TGZ="$(ls "$DIR"/pkg/*.tgz | head -n1)"
tar xzf "$TGZ" -C "$DIR/pkg" package/bin/napi-v6/linux/x64/libonnxruntime.so.1
GOT="$DIR/pkg/package/bin/napi-v6/linux/x64/libonnxruntime.so.1"
if ! echo "$SHA  $GOT" | sha256sum -c --quiet -; then
  echo "[setup] libonnxruntime.so.1 has the wrong SHA-256; refusing it" >&2; rm -rf "$DIR"; exit 1
fi
mv "$GOT" "$LIB"; rm -rf "$DIR/pkg"
