//===- bench/term/TermBench.cpp - What a frame of the term screen costs --------===//
// At 200x60 cells (200x120 pixels) and at the largest mode, 400x150 cells: the time to render
// a frame (scene into the rasteriser, the cells, the changed-cell encoding) and the bytes it
// sends in the steady state, against a full redraw of the very same frame.
//===----------------------------------------------------------------------===//
#include <benchmark/benchmark.h>

#include <string>

#include "TermModes.h"

#include "CellGrid.h"
#include "FrameEncoder.h"
#include "Palette.h"
#include "Scene.h"
#include "SoftRaster.h"

namespace {

constexpr double kFrame = 1.0 / 30; // the screen's rate

std::string Size(int cols, int rows) {
    return std::to_string(cols) + "x" + std::to_string(rows) + " cells";
}

// A picture of 200x60 cells, and the largest a terminal is given; in each colour depth named.
void Sizes(benchmark::internal::Benchmark *b, std::initializer_list<int64_t> depths) {
    for (auto [cols, rows] :
         {std::pair{200, 60}, std::pair{TermModes::kLargestCols, TermModes::kLargestRows}}) {
        if (depths.size() == 0)
            b->Args({cols, rows});
        for (int64_t depth : depths)
            b->Args({depth, cols, rows});
    }
}

struct Pipeline {
    Pipeline(int depth, int cols, int rows) : palette(depth) {
        raster.Resize(cols, 2 * rows);
        encoder.Place(cols, rows, 1, 1);
    }
    // One frame at time t; the bytes that would be written go to out.
    void Frame(double t, std::string &out) {
        scene.Clear(raster);
        scene.Draw(raster, t);
        cells.FromRaster(raster, palette);
        out.clear();
        encoder.Encode(cells.Cells(), palette, out);
    }

    Scene scene;
    SoftRaster raster;
    CellGrid cells;
    Palette palette;
    FrameEncoder encoder;
};

void BM_TermFrame(benchmark::State &state) {
    const int cols = int(state.range(1)), rows = int(state.range(2));
    Pipeline p(int(state.range(0)), cols, rows);
    std::string out;
    double t = 0;
    p.Frame(t, out); // the first frame goes out whole; the steady state is measured
    for (auto _ : state) {
        t += kFrame;
        p.Frame(t, out);
        benchmark::DoNotOptimize(out.data());
    }
    // The share of the screen's frame period a frame takes: time / (iterations * kFrame / 100).
    state.counters["period_pct"] = benchmark::Counter(
        kFrame / 100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(Size(cols, rows) + ", " + (state.range(0) == 24 ? "24-bit" : "256 colours"));
}
BENCHMARK(BM_TermFrame)->Apply([](auto *b) { Sizes(b, {24, 8}); }) -> Unit(benchmark::kMicrosecond);

// The rasteriser and the scene alone.
void BM_TermRasterOnly(benchmark::State &state) {
    const int cols = int(state.range(0)), rows = int(state.range(1));
    Scene scene;
    SoftRaster raster;
    raster.Resize(cols, 2 * rows);
    double t = 0;
    for (auto _ : state) {
        t += kFrame;
        scene.Clear(raster);
        scene.Draw(raster, t);
        benchmark::DoNotOptimize(raster.Pixels());
    }
    state.SetLabel(Size(cols, rows));
}
BENCHMARK(BM_TermRasterOnly)->Apply([](auto *b) { Sizes(b, {}); }) -> Unit(benchmark::kMicrosecond);

// Ten seconds of the turning scene: bytes per frame of the changed cells, and of a full
// redraw of each same frame.
void BM_TermBytesPerFrame(benchmark::State &state) {
    const int depth = int(state.range(0)), cols = int(state.range(1)), rows = int(state.range(2));
    double diffBytes = 0, fullBytes = 0, frames = 0;
    for (auto _ : state) {
        Pipeline steady(depth, cols, rows);
        Palette palette(depth);
        FrameEncoder whole;
        whole.Place(cols, rows, 1, 1);
        std::string out, full;
        steady.Frame(0, out);
        for (int f = 1; f <= 300; ++f) {
            steady.Frame(f * kFrame, out);
            whole.Forget();
            full.clear();
            whole.Encode(steady.cells.Cells(), palette, full);
            diffBytes += double(out.size());
            fullBytes += double(full.size());
            ++frames;
        }
    }
    state.counters["steady_B"] = diffBytes / frames;
    state.counters["full_B"] = fullBytes / frames;
    state.counters["steady/full"] = diffBytes / fullBytes;
    state.SetLabel(Size(cols, rows) + ", " + (depth == 24 ? "24-bit" : "256 colours"));
}
BENCHMARK(BM_TermBytesPerFrame)->Apply([](auto *b) {
                                   Sizes(b, {24, 8});
                               }) -> Iterations(1) -> Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
