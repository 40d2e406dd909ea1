//===- bench/host/DriverBench.cpp - What a driver turn costs and how fast a key acts ---===//
// The real driver (KivMain) runs in this process against the bench image's components: a
// screen whose operations do nothing gives the host's own cost per turn; a screen paced to
// 1 ms frames gives the turns and time from an input's Store of a digit to the InitMode of
// that mode, while a mode runs and from idle.
//===----------------------------------------------------------------------===//
#include <benchmark/benchmark.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "HostBenchControl.h"
#include "kiv/components/ComponentIds.h"
#include "kiv/core/GComponent.h"
#include "kiv/core/GCoreSystem.h"
#include "kiv/host/KivMain.h"
#include "kiv/host/Reloader.h"
#include "kiv/persist/GRepository.h"
#include "kiv/persist/reGComponent.h"

namespace fs = std::filesystem;

namespace {

// Kept in a string that lives as long as the program, because the casts below hand out pointers
// into its buffer rather than copies.
const std::string kAddon = KIV_BENCH_HOST_ADDON;

// Entry points looked up by name in the bench image. One that is not found stays null, and Ready()
// wants all four before a run may call through them.
struct Controls {
    KivBenchPlanFunc plan = nullptr;
    KivBenchFramesFunc frames = nullptr;
    KivBenchLatenciesFunc latencies = nullptr;
    KivBenchSharesFunc shares = nullptr;
};

// A working folder whose kiv.rep names the bench image for all three classes, and a core.
class Root {
public:
    // The order matters: the working folder is changed first because kiv.rep is named relative to
    // it, and the file is written before the core that is to find it there is made.
    Root() {
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("kiv-host-bench-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        {
            // The inner scope ends this repository before the core is made.
            GRepository repo;
            repo.Init(GString("kiv.rep"), true, false);
            for (const GId &id : {CLSID_GScreen, CLSID_GInput, CLSID_GTimer}) {
                reGComponent e;
                e.componentId = id;
                e.mdnmText = reinterpret_cast<unsigned char *>(const_cast<char *>(kAddon.c_str()));
                repo + e;
            }
            repo.Write();
        }
        static unsigned char arg0[] = "bench";
        static unsigned char *argv[] = {arg0, nullptr};
        core = new GCoreSystem(1, argv);
        gCore = core;
        // Loaded here once; the driver's loads find it listed.
        GComponent image;
        auto text = reinterpret_cast<const unsigned char *>(kAddon.c_str());
        void *f = nullptr;
        if (image.LoadComponent(text)) {
            if (image.GetProcAddress(reinterpret_cast<const unsigned char *>("KivBenchPlan"), &f))
                c.plan = reinterpret_cast<KivBenchPlanFunc>(f);
            if (image.GetProcAddress(reinterpret_cast<const unsigned char *>("KivBenchFrames"), &f))
                c.frames = reinterpret_cast<KivBenchFramesFunc>(f);
            if (image.GetProcAddress(reinterpret_cast<const unsigned char *>("KivBenchLatencies"),
                                     &f))
                c.latencies = reinterpret_cast<KivBenchLatenciesFunc>(f);
            if (image.GetProcAddress(reinterpret_cast<const unsigned char *>("KivBenchShares"), &f))
                c.shares = reinterpret_cast<KivBenchSharesFunc>(f);
        }
    }
    // Goes back to the old folder before removing the temporary one, so the process is never left
    // in a folder that is gone.
    ~Root() {
        delete core;
        gCore = nullptr;
        fs::current_path(old);
        fs::remove_all(dir);
    }
    bool Ready() const { return c.plan && c.frames && c.latencies && c.shares; }

    Controls c;
    GCoreSystem *core;

private:
    fs::path old, dir;
};

// Made on the first call and shared by every run after it, so the folder, the core and the
// looked-up functions are set up once. It is destroyed after main returns.
Root &TheRoot() {
    static Root root;
    return root;
}

// Nearest rank in the sorted values; v is a copy, so the caller's order is kept. With 300 values,
// p = 0.99 gives 0.99 * 299 + 0.5 = 296.51, so index 296, and p = 0.5 gives index 150. No values
// give 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t i = size_t(p * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// The driver's lines ("Creating screen.", ...) would bury the report: they go nowhere while
// it runs.
bool QuietKivMain() {
    // Text already buffered must reach the real output before descriptor 1 is pointed elsewhere,
    // or it would be lost with the driver's lines.
    std::cout.flush();
    std::fflush(stdout);
    // If either descriptor cannot be had, the driver still runs and its lines simply show.
    int saved = dup(1), null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0)
        dup2(null, 1);
    bool ok = KivMain();
    if (saved >= 0 && null >= 0)
        dup2(saved, 1);
    if (saved >= 0)
        close(saved);
    if (null >= 0)
        close(null);
    return ok;
}

// What the summary prints.
struct Figures {
    // The starting values mean "not run": main leaves out the line of a figure that still has its
    // own, as when a filter skips that benchmark.
    double nsPerTurn = 0;
    double turnMedian = -1, turnP99 = -1, usMedian = 0, usP99 = 0;
    double idleUsMedian = 0, idleUsP99 = 0;
    double runningShare = -1, idleShare = -1;
} figures;

// watched: as kiv --reload runs, its images' folder watched and nothing changing.
void DriverTurn(benchmark::State &state, bool watched) {
    AskForReload(watched);
    Root &root = TheRoot();
    if (!root.Ready()) {
        state.SkipWithError("the bench image did not load");
        return;
    }
    const long turns = state.range(0);
    double total = 0;
    long counted = 0;
    for (auto _ : state) {
        // No pacing and no keys: the screen never sleeps, the input starts no thread, and the
        // screen itself stores the quit message when frame number turns begins.
        root.c.plan(turns, 0, 0, 0, false);
        if (!QuietKivMain()) {
            state.SkipWithError("KivMain failed");
            return;
        }
        long frames = 0;
        double seconds = 0;
        root.c.frames(&frames, &seconds);
        state.SetIterationTime(seconds);
        total += seconds;
        // The stamps are taken at the beginning of the first and last frames, so 200000 turns span
        // 199999 intervals.
        counted += turns - 1;
    }
    AskForReload(false);
    double ns = counted ? total * 1e9 / double(counted) : 0;
    // The summary shows the unwatched cost; the watched run reports through its counters alone.
    if (!watched)
        figures.nsPerTurn = ns;
    state.counters["ns_per_turn"] = ns;
    state.counters["turns_per_s"] = ns > 0 ? 1e9 / ns : 0;
    // A 1 ms frame is 1e6 ns, so a turn of 5000 ns would be 0.5 % of it.
    state.counters["share_of_1ms_%"] = ns / 1e6 * 100;
}
void BM_DriverTurn(benchmark::State &state) {
    DriverTurn(state, false);
}
BENCHMARK(BM_DriverTurn)
    ->Arg(200000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
void BM_DriverTurnWatched(benchmark::State &state) {
    DriverTurn(state, true);
}
BENCHMARK(BM_DriverTurnWatched)
    ->Arg(200000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The input's thread stamps each digit as it stores it, and the screen's InitMode takes the
// difference in time and in frames. The results are read once KivMain has returned.
void KeyLatency(benchmark::State &state, bool idle) {
    Root &root = TheRoot();
    if (!root.Ready()) {
        state.SkipWithError("the bench image did not load");
        return;
    }
    const long keys = state.range(0);
    std::vector<long> turns(static_cast<size_t>(keys));
    std::vector<double> micros(static_cast<size_t>(keys));
    long n = 0;
    for (auto _ : state) {
        // With turns at 0 the screen never asks to quit; the input's 'q' after the last key ends
        // the driver. Frames come every 1000 us, and the input lets at least 3 pass before each
        // key. With idle set, it first stores 'e' and waits for the mode to be reset.
        root.c.plan(0, 1000, keys, 3, idle);
        if (!QuietKivMain()) {
            state.SkipWithError("KivMain failed");
            return;
        }
        n = root.c.latencies(turns.data(), micros.data(), keys);
    }
    // Only the first n places were filled; the vectors are sized for every key asked for.
    std::vector<double> t(turns.begin(), turns.begin() + n), us(micros.begin(), micros.begin() + n);
    double tm = Percentile(t, 0.5), t99 = Percentile(t, 0.99);
    double um = Percentile(us, 0.5), u99 = Percentile(us, 0.99);
    state.counters["keys"] = double(n);
    state.counters["us_median"] = um;
    state.counters["us_p99"] = u99;
    // Turns are reported only for keys stored while a mode runs; from idle, time alone is given.
    if (idle) {
        figures.idleUsMedian = um;
        figures.idleUsP99 = u99;
    } else {
        state.counters["turns_median"] = tm;
        state.counters["turns_p99"] = t99;
        figures.turnMedian = tm;
        figures.turnP99 = t99;
        figures.usMedian = um;
        figures.usP99 = u99;
    }
}

void BM_KeyLatencyWhileRunning(benchmark::State &state) {
    KeyLatency(state, false);
}
BENCHMARK(BM_KeyLatencyWhileRunning)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeyLatencyFromIdle(benchmark::State &state) {
    KeyLatency(state, true);
}
BENCHMARK(BM_KeyLatencyFromIdle)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// The processor the whole process takes while a 1 ms mode runs, then while idle.
void IdleShare(benchmark::State &state, bool watched) {
    AskForReload(watched);
    Root &root = TheRoot();
    if (!root.Ready()) {
        state.SkipWithError("the bench image did not load");
        return;
    }
    for (auto _ : state) {
        // One key is enough, as only the first one measures; idle must be true or the second
        // window is never taken.
        root.c.plan(0, 1000, 1, 3, true);
        // Must follow plan, which replaces the whole plan and so sets the window length back to 0.
        root.c.shares(state.range(0), nullptr, nullptr);
        if (!QuietKivMain()) {
            state.SkipWithError("KivMain failed");
            return;
        }
        double running = 0, idle = 0;
        // A negative length only reads. The call after it turns measuring off and also resets both
        // shares to -1, so the reading has to come first.
        root.c.shares(-1, &running, &idle);
        root.c.shares(0, nullptr, nullptr);
        if (!watched) {
            figures.runningShare = running;
            figures.idleShare = idle;
        }
        state.counters["running_%"] = running * 100;
        state.counters["idle_%"] = idle * 100;
    }
    AskForReload(false);
}
void BM_IdleShareOfACore(benchmark::State &state) {
    IdleShare(state, false);
}
// The argument is the length of each window in milliseconds, so a run takes over 6 seconds.
BENCHMARK(BM_IdleShareOfACore)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_IdleShareWatched(benchmark::State &state) {
    IdleShare(state, true);
}
BENCHMARK(BM_IdleShareWatched)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

const char *Verdict(bool met) {
    return met ? "met" : "MISSED";
}

} // namespace

// Initialize takes out the library's own flags, and whatever is left over ends the program before
// any run. The summary comes after the runs because they fill in figures.
int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nHost driver (figures of its own: no peer, so no ratio):\n");
    if (figures.nsPerTurn > 0) {
        // For example, 2000 ns per turn is 0.2 % of a 1 ms frame and 1e3 / 2000 = 0.5 million
        // turns a second.
        double share = figures.nsPerTurn / 1e6 * 100;
        std::printf("  turn with a screen that does nothing: %.0f ns, %.2f million turns/s\n",
                    figures.nsPerTurn, 1e3 / figures.nsPerTurn);
        std::printf("  share of a 1 ms frame the host takes: %.3f %%   (target < 1 %%: %s)\n",
                    share, Verdict(share < 1));
    }
    if (figures.turnMedian >= 0) {
        std::printf("  key to InitMode while a 1 ms mode runs: median %.0f turns / %.0f us, "
                    "p99 %.0f turns / %.0f us   (target <= 2 turns: %s)\n",
                    figures.turnMedian, figures.usMedian, figures.turnP99, figures.usP99,
                    Verdict(figures.turnP99 <= 2));
    }
    if (figures.idleUsMedian > 0)
        std::printf("  key to InitMode from idle: median %.0f us, p99 %.0f us\n",
                    figures.idleUsMedian, figures.idleUsP99);
    // The shares are fractions, so the limit of 0.005 is the 0.5 % printed. Idle must also be
    // below running, so a low figure alone does not meet the target.
    if (figures.idleShare >= 0)
        std::printf(
            "  share of a core: %.3f %% idle, %.3f %% while a 1 ms mode runs   "
            "(target idle <= 0.5 %% and below running: %s)\n",
            figures.idleShare * 100, figures.runningShare * 100,
            Verdict(figures.idleShare <= 0.005 && figures.idleShare < figures.runningShare));
    benchmark::Shutdown();
    return 0;
}
