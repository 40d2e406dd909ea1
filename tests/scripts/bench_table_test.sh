#!/usr/bin/env bash
# bench_table_test.sh SOURCE_DIR: scripts/bench_table.py on scratch results. A program none of
# whose runs a filter let through leaves an empty file: its rows are "not measured" and the
# others still come out; a file that is not JSON still stops the table.
set -euo pipefail
script="$1/scripts/bench_table.py"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

mkdir "$tmp/results"
: >"$tmp/results/core.load_component_bench.json"
cat >"$tmp/results/reload.reload_bench.json" <<'JSON'
{"benchmarks": [{"name": "BM_ReloadToFirstFrame/iterations:20/manual_time",
  "run_name": "BM_ReloadToFirstFrame/iterations:20/manual_time", "run_type": "iteration",
  "iterations": 20, "real_time": 131.5, "cpu_time": 1.2, "time_unit": "ms",
  "beyond_quiet_ms": 11.5, "quiet_ms": 120}]}
JSON
if python3 "$script" "$tmp/table.md" "$tmp/before.tsv" "$tmp/results" >"$tmp/out" 2>&1; then
    grep -q '`BM_ReloadToFirstFrame` `beyond_quiet_ms` | \*\*11.5' "$tmp/table.md" ||
        fail "the reload figure is missing: $(grep -i reload "$tmp/table.md")"
    grep -A6 '^## core' "$tmp/table.md" | grep -q 'not measured' ||
        fail "the filtered-out program's rows are not shown as not measured"
else
    fail "an empty result file stopped the table: $(cat "$tmp/out")"
fi

echo 'not json' >"$tmp/results/core.load_component_bench.json"
python3 "$script" "$tmp/table2.md" "$tmp/before.tsv" "$tmp/results" >/dev/null 2>&1 &&
    fail "a broken result file was taken as no runs"

[ "$failures" -eq 0 ] && echo "bench_table_test: all cases passed"
exit $((failures > 0))
