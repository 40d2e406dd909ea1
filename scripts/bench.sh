#!/usr/bin/env bash
# bench.sh: builds every benchmark program (Release) and runs each beside its floors and peers,
# then writes the table of ratios to docs/performance.md (machine, date and commit included).
# The window area's programs run on an Xvfb of their own (vsync off), started here; the reload
# area's window run starts one itself.
#
# Every ratio is ours over the floor or peer, in time. A program is any executable named
# *_bench under build/bench/bench/<area>/; bench/<area>/pairs.txt says which of its runs are
# compared and with what target, and which arguments the programs of that area take. Adding a
# program or a pair needs no change here: see bench/README.md.
#
#   bash scripts/bench.sh            run everything, write docs/performance.md
#   bash scripts/bench.sh --before   run everything, write docs/performance-before.tsv, the
#                                    "before" column of later tables (run it on the old code)
# Other arguments go to every program (for example --benchmark_filter=Map).
# KIV_BENCH_JOBS sets the build's parallel jobs (default: all cores); KIV_BENCH_RESULTS names a
# folder that keeps the programs' JSON results (default: a temporary one, removed).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kiv_need "${KIV_BUILD_PACKAGES[@]}" python3 libbenchmark-dev libmsgpack-cxx-dev \
    libconcurrentqueue-dev libboost-dev libpoco-dev xvfb libgl1-mesa-dri libx11-dev \
    libxdamage-dev

before=0
args=()
for a in "$@"; do
    if [ "$a" = --before ]; then before=1; else args+=("$a"); fi
done

cmake --preset bench >/dev/null
cmake --build --preset bench -j "${KIV_BENCH_JOBS:-$(nproc 2>/dev/null || echo 2)}"
if [ -n "${KIV_BENCH_RESULTS:-}" ]; then
    results=$KIV_BENCH_RESULTS
    mkdir -p "$results"
    rm -f "$results"/*.json
else
    results=$(mktemp -d)
fi
# Xvfb picks a free display and writes its number; it is ended however the run ends.
xdir=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true; }
    rm -rf "$xdir"
    [ -n "${KIV_BENCH_RESULTS:-}" ] || rm -rf "$results"
}
trap cleanup EXIT
# Started here, not inside $(...): a server left running there would hold the substitution's
# pipe open and the run would wait for it for ever.
x_display=
start_x() {
    [ -n "$xvfb" ] && return 0
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$xdir/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$xdir/display" ] && break; sleep 0.1; done
    [ -s "$xdir/display" ] || { echo "bench.sh: Xvfb did not start" >&2; return 1; }
    x_display=":$(head -1 "$xdir/display")"
}

status=0
for prog in $(find build/bench/bench -mindepth 2 -maxdepth 2 -type f -name '*_bench' -perm -u+x | sort); do
    area=$(basename "$(dirname "$prog")")
    extra=()
    if [ -f "bench/$area/pairs.txt" ]; then
        read -r -a extra <<< "$(sed -n 's/^args://p' "bench/$area/pairs.txt" | head -n 1)"
    fi
    echo "== $area: $(basename "$prog")"
    run=()
    # One CPU for the nanosecond areas: ours and the peer then run on the same one.
    if [ -f "bench/$area/pairs.txt" ] && grep -q '^pin: *yes' "bench/$area/pairs.txt" &&
        command -v taskset >/dev/null; then
        run=(taskset -c "$(($(nproc) - 1))")
    fi
    if [ "$area" = window ]; then
        start_x || { status=1; continue; }
        run=(env DISPLAY="$x_display")
    fi
    if ! "${run[@]}" "$prog" --benchmark_color=false "${extra[@]}" "${args[@]}" \
        --benchmark_out="$results/$area.$(basename "$prog").json" --benchmark_out_format=json; then
        echo "bench.sh: $prog failed" >&2
        status=1
    fi
done

if [ "$before" = 1 ]; then
    python3 scripts/bench_table.py docs/performance.md docs/performance-before.tsv "$results" --baseline
    echo "docs/performance-before.tsv written"
else
    python3 scripts/bench_table.py docs/performance.md docs/performance-before.tsv "$results"
fi
exit $status
