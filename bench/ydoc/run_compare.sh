#!/usr/bin/env bash
# Runs the document store benchmarks beside the same workloads on yjs (Node) and
# prints time and peak memory ratios; also checks that both make the same bytes.
# Usage: bench/ydoc/run_compare.sh [build-dir]   (default: build; the ydoc_bench target must be built)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build}"
BIN="$BUILD/bench/ydoc/ydoc_bench"
[ -x "$BIN" ] || { echo "missing $BIN (build the ydoc_bench target)" >&2; exit 1; }
[ -d "$ROOT/tests/peers/node_modules/yjs" ] || (cd "$ROOT/tests/peers" && npm ci --silent --no-audit --no-fund)
DUMP="$(mktemp -d)"
trap 'rm -rf "$DUMP"' EXIT
declare -A NAMES=([a]=BM_a_sets_one_transaction [b]=BM_b_sets_own_transactions [c]=BM_c_apply_update [d]=BM_d_undo_redo_cycles)
printf '%-3s %12s %12s %8s %14s %14s %8s %s\n' wl "ydoc ms" "yjs ms" speedup "ydoc peak kB" "yjs peak kB" mem "bytes"
STATUS=0
for w in a b c d; do
  # Each workload in a process of its own, so that peak memory is its own.
  CPP="$(YDOC_BENCH_DUMP="$DUMP" "$BIN" --benchmark_filter="^${NAMES[$w]}\$" --benchmark_format=json \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null)"
  JS="$(YDOC_BENCH_DUMP="$DUMP" node "$ROOT/bench/ydoc/ydoc_bench.mjs" "$w")"
  SAME=differ
  cmp -s "$DUMP/cpp_$w.bin" "$DUMP/js_$w.bin" && SAME=identical || STATUS=1
  node -e '
    // Medians of five runs on both sides (the machine may be shared).
    const c = JSON.parse(process.argv[1]).benchmarks.find((b) => b.aggregate_name === "median"), j = JSON.parse(process.argv[2])
    const f = (x, d) => x.toFixed(d)
    console.log([process.argv[3].padEnd(3), f(c.real_time, 3).padStart(12), f(j.ms, 3).padStart(12),
      (f(j.ms / c.real_time, 1) + "x").padStart(8), f(c.peak_rss_kb, 0).padStart(14), f(j.peak_rss_kb, 0).padStart(14),
      (f(j.peak_rss_kb / c.peak_rss_kb, 1) + "x").padStart(8), process.argv[4]].join(" "))
  ' "$CPP" "$JS" "$w" "$SAME"
done
exit $STATUS
