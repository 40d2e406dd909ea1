#!/usr/bin/env bash
# bench.sh: builds the benchmarks (Release) and runs each beside its peers, printing the ratios
# that matter: making a component, the host driver's turns, the term screen's frames, the hub
# and threaded receivers, and persistence (repository load and save against fread/fwrite, the
# component map against msgpack and std::unordered_map, adding n attributes to one map), and
# the window screen against a plain SDL2 + OpenGL loop on an Xvfb of its own.
# Extra arguments go to the persistence program (for example --benchmark_filter=Map).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kiv_need "${KIV_BUILD_PACKAGES[@]}" xvfb xdotool libgl1-mesa-dri libbenchmark-dev libmsgpack-cxx-dev libconcurrentqueue-dev libboost-dev libpoco-dev

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc 2>/dev/null || echo 2)" \
    --target load_component_bench persist_bench messaging_bench host_bench term_bench
cmake --build --preset bench -j "$(nproc 2>/dev/null || echo 2)" \
    --target window_bench window_idle_peer kiv kivrep window timer
bin=build/bench/bench
# The machine may be busy with other work: where figures are compared, each is the median of
# five runs, interleaved with the others so a slow moment does not fall on one side only.
repeat=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true
        --benchmark_enable_random_interleaving=true)
echo "== making components: LoadComponent against a peer class loader and the bare factory"
"$bin/core/load_component_bench" --benchmark_color=false "${repeat[@]}"
echo "== the host driver: cost per turn, turns from a key to its mode's start"
"$bin/host/host_bench" --benchmark_color=false
echo "== the term screen: a frame at 200x60 cells, bytes against a full redraw"
"$bin/term/term_bench" --benchmark_color=false
echo "== the hub and threaded receivers against their peers"
"$bin/messaging/messaging_bench" --benchmark_color=false "${repeat[@]}"
echo "== persistence against fread/fwrite, msgpack and std::unordered_map"
"$bin/persist/persist_bench" --benchmark_color=false "${repeat[@]}" "$@"
echo "== the window screen against a plain SDL2 + OpenGL loop, on an Xvfb of its own, vsync off"
# Xvfb picks a free display and writes its number; it is ended however the run ends.
xdir=$(mktemp -d)
xvfb=
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$xdir"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$xdir/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$xdir/display" ] && break; sleep 0.1; done
DISPLAY=:$(head -1 "$xdir/display") "$bin/window/window_bench" --benchmark_color=false
