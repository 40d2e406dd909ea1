//===- bench/term/TermBench.cpp - What a frame of the term screen costs --------===//
// At 200x60 cells (200x120 pixels): the time to render a frame (scene into the rasteriser,
// the cells, the changed-cell encoding) and the bytes it sends in the steady state, against
// a full redraw of the very same frame.
//===----------------------------------------------------------------------===//
#include <benchmark/benchmark.h>

#include <string>

#include "CellGrid.h"
#include "FrameEncoder.h"
#include "Palette.h"
#include "Scene.h"
#include "SoftRaster.h"

namespace {

constexpr int kCols = 200, kRows = 60;
constexpr double kFrame = 1.0 / 30; // the screen's rate

struct Pipeline {
    explicit Pipeline(int depth) : palette(depth) {
        raster.Resize(kCols, 2 * kRows);
        encoder.Place(kCols, kRows, 1, 1);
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
    Pipeline p(int(state.range(0)));
    std::string out;
    double t = 0;
    p.Frame(t, out); // the first frame goes out whole; the steady state is measured
    for (auto _ : state) {
        t += kFrame;
        p.Frame(t, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::to_string(kCols) + "x" + std::to_string(kRows) + " cells, " +
                   (state.range(0) == 24 ? "24-bit" : "256 colours"));
}
BENCHMARK(BM_TermFrame)->Arg(24)->Arg(8)->Unit(benchmark::kMicrosecond);

// The rasteriser and the scene alone.
void BM_TermRasterOnly(benchmark::State &state) {
    Scene scene;
    SoftRaster raster;
    raster.Resize(kCols, 2 * kRows);
    double t = 0;
    for (auto _ : state) {
        t += kFrame;
        scene.Clear(raster);
        scene.Draw(raster, t);
        benchmark::DoNotOptimize(raster.Pixels());
    }
}
BENCHMARK(BM_TermRasterOnly)->Unit(benchmark::kMicrosecond);

// Ten seconds of the turning scene: bytes per frame of the changed cells, and of a full
// redraw of each same frame.
void BM_TermBytesPerFrame(benchmark::State &state) {
    const int depth = int(state.range(0));
    double diffBytes = 0, fullBytes = 0, frames = 0;
    for (auto _ : state) {
        Pipeline steady(depth);
        Palette palette(depth);
        FrameEncoder whole;
        whole.Place(kCols, kRows, 1, 1);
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
    state.SetLabel(depth == 24 ? "24-bit" : "256 colours");
}
BENCHMARK(BM_TermBytesPerFrame)->Arg(24)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
