#!/usr/bin/env bash
# bench.sh: builds the benchmarks (Release) and runs them, then prints the ratios that matter:
# repository load and save against fread/fwrite of the same bytes, the seven-value component
# map against msgpack and std::unordered_map, and the cost of adding n attributes to one map;
# first the host driver: its cost per turn and the turns from a key to its mode's start.
# Extra arguments go to the benchmark program (for example --benchmark_filter=Map).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kiv_need "${KIV_BUILD_PACKAGES[@]}" libbenchmark-dev libmsgpack-cxx-dev libconcurrentqueue-dev libboost-dev

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc 2>/dev/null || echo 2)" --target persist_bench host_bench messaging_bench
build/bench/bench/host/host_bench --benchmark_color=false
# The hub and threaded receivers against their peers, each figure the median of five runs.
build/bench/bench/messaging_bench --benchmark_color=false --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true
# The machine may be busy with other work: each figure is the median of five runs, interleaved
# with the others so a slow moment does not fall on one side of a comparison only.
exec build/bench/bench/persist_bench --benchmark_color=false --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true "$@"
