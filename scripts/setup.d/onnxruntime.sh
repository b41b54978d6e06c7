#!/usr/bin/env bash
# ONNX Runtime for the hands-free face models.
set -euo pipefail
exec bash "$1/scripts/fetch_onnxruntime.sh"
