//===- bench/window/WindowBench.cpp - The window screen against a plain SDL2 + GL loop ---===//
// Under an X server (scripts/bench.sh starts Xvfb), both with vsync off, 640x480:
// - the time of a frame of the window screen, loaded through the core as kiv loads it and driven
//   turn by turn as kiv's driver does (BeginFrame, Clear, DrawFrame, SwapBuffers, the hub's
//   Send), against a bare SDL2 window drawing the same meshes with the same shaders (GlScene)
//   in a plain loop; both windows open side by side in this one process, drawing by turns in
//   short blocks, each side's frames timed apart; the ratio printed at the end is our frame
//   time over the loop's;
// - CPU taken by a real kiv process with the window screen while no mode runs (the first mode
//   ended with `e`), against a plain SDL2 program polling events with SDL_Delay(1) a loop.
//===----------------------------------------------------------------------===//
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../BenchRecorder.h"
#include "GlScene.h"
#include "PlainWindow.h"
#include "bench/RunProgram.h"
#include "kiv/components/ComponentIds.h"
#include "kiv/components/gciScreen.h"
#include "kiv/core/GCoreSystem.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/persist/GRepository.h"
#include "kiv/platform/GError.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 480;

// A working folder with a kiv.rep for the core, removed at the end.
struct Folder {
    Folder() {
        char pattern[] = "/tmp/kiv-window-bench-XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "";
    }
    ~Folder() {
        if (!dir.empty())
            fs::remove_all(dir);
    }
    fs::path dir;
};

using Clock = std::chrono::steady_clock;

// Each row's runs, a session each; a session gives both rows their frames.
constexpr int kRepetitions = 5;
// A side's frames in one session (about two seconds at 5 ms a frame), in blocks this long
// that alternate between the two sides, so that whatever the machine does meanwhile (other
// programs, its clock) falls on both alike.
constexpr int kSessionFrames = 400, kBlockFrames = 8;
// Drawn by each side before any is timed: the shaders' first compile, the first frames'
// buffers, and the window screen's first frames after its window shows (where it looks for a
// window manager's frame) are start-up, not a frame.
constexpr int kWarmFrames = 120;

// The window screen, loaded through the core as kiv loads it and driven turn by turn as
// kiv's driver does, and the plain loop, both open side by side for the frame rows (not
// overlapping: a covered window would be cheaper to show) and taking turns to draw. The
// context of the side to draw is made current outside the timed frames.
class FrameDuel {
public:
    static FrameDuel &Get() {
        if (!duel)
            duel = new FrameDuel;
        return *duel;
    }
    static const FrameDuel *Made() { return duel; }
    static void End() {
        delete duel;
        duel = nullptr;
    }
    const std::string &Why() const { return why; }
    int Samples(bool ours) const { return samples[ours]; }

    // The frame times, in seconds, of one side's share of the next session not yet taken;
    // empty (with the reason in Why) where the two sides could not be run.
    std::vector<double> Take(bool ours) {
        if (!failed && queued[ours].empty())
            RunSession();
        if (failed)
            return {};
        std::vector<double> times = std::move(queued[ours].front());
        queued[ours].pop_front();
        // Both rows have had all their runs: the windows go, before other rows start kivs
        // of their own on the display.
        if (++taken[ours] >= kRepetitions && taken[!ours] >= kRepetitions)
            Close();
        return times;
    }
    // Each session's ratio, our mean frame over the plain loop's, for the summary.
    const std::vector<double> &Ratios() const { return ratios; }

private:
    static inline FrameDuel *duel = nullptr;

    FrameDuel() { Open(); }
    ~FrameDuel() { Close(); }

    bool Fail(const std::string &reason) {
        failed = true;
        why = reason;
        Close();
        return false;
    }

    bool Open() {
        old = fs::current_path();
        fs::current_path(folder.dir);
        {
            GRepository repo;
            repo.Init(GString("kiv.rep"), true, false);
        }
        static unsigned char arg0[] = "bench";
        static unsigned char *argv[] = {arg0, nullptr};
        core = new GCoreSystem(1, argv);
        gCore = core;
        GBaseInterface *out = nullptr;
        if (core->RegisterComponent(GString(KIV_WINDOW_IMAGE), true) &&
            core->LoadComponent(CLSID_GScreen, nullptr, IID_IGScreen, &out))
            screen = static_cast<gciScreen *>(out);
        if (screen) {
            screen->Attach(&hub, &error, GId());
            screen->SetName(GString("frame bench"));    // not Ri3D: the CPU rows look for theirs
            ScreenMode mode = (*screen->GetModes())[0]; // 640x480 in a window
            screen->SetMode(mode);
            // As the mode's name says them: "Windowed 640x480 (4x multisampled)".
            std::sscanf(mode.name.c_str(), "%*s %*s (%dx multisampled)", &oursSamples);
        }
        if (!screen || !screen->InitMode())
            return Fail("no window screen: " + std::string(error.GetString().c_str()));
        // The scene's clock of both starts (within a few microseconds) at once: both sides draw
        // the same turns of the meshes, which cover more or fewer pixels as they turn.
        plainStart = Clock::now();
        running = true;
        // The mode's window and context are current once it has started.
        oursWindow = SDL_GL_GetCurrentWindow();
        oursContext = SDL_GL_GetCurrentContext();
        if (!oursWindow || !oursContext)
            return Fail("the window screen's window is not current after it started");
        SDL_SetWindowPosition(oursWindow, 0, 0);
        if (!plain.Open(kWidth, 0, kWidth, kHeight, SDL_WINDOW_SHOWN))
            return Fail("no plain window: " + std::string(SDL_GetError()));
        std::string sceneWhy;
        if (!scene.Create(sceneWhy, GlPicture::SamplesFor(PlainWindow::SamplesWanted())))
            return Fail("no plain scene: " + sceneWhy);
        for (int i = 0; i < kWarmFrames && !failed; ++i) {
            Current(true);
            OursFrame();
            Current(false);
            PlainFrame();
        }
        return !failed && Same();
    }

    // Both sides draw the same: the same drawable, samples and swap interval, both shown.
    bool Same() {
        int size[2][2] = {}, interval[2] = {};
        Uint32 hidden[2] = {};
        SDL_Rect place[2] = {};
        for (bool ours : {false, true}) {
            Current(ours);
            SDL_Window *w = ours ? oursWindow : plain.window;
            SDL_GetWindowPosition(w, &place[ours].x, &place[ours].y);
            SDL_GetWindowSize(w, &place[ours].w, &place[ours].h);
            SDL_GL_GetDrawableSize(w, &size[ours][0], &size[ours][1]);
            // The windows are plain; each side's picture is multisampled (GlPicture).
            int buffers = 0;
            SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers);
            samples[ours] = buffers > 0 ? -1 : ours ? oursSamples : scene.Samples();
            interval[ours] = SDL_GL_GetSwapInterval();
            hidden[ours] = SDL_GetWindowFlags(w) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED);
        }
        char text[300];
        std::snprintf(text, sizeof text,
                      "the two sides do not draw alike: %dx%d vs %dx%d, %d vs %d samples, swap "
                      "interval %d vs %d, hidden %d vs %d",
                      size[1][0], size[1][1], size[0][0], size[0][1], samples[1], samples[0],
                      interval[1], interval[0], hidden[1] != 0, hidden[0] != 0);
        if (size[0][0] != size[1][0] || size[0][1] != size[1][1] || samples[0] != samples[1] ||
            interval[0] != interval[1] || interval[0] != 0 || hidden[0] || hidden[1])
            return Fail(text);
        if (SDL_HasIntersection(&place[0], &place[1]))
            return Fail("the two windows overlap");
        // Wholly on the display: a part off it would not be shown, and cost less.
        SDL_Rect display{}, both{};
        SDL_GetDisplayBounds(0, &display);
        SDL_UnionRect(&place[0], &place[1], &both);
        SDL_Rect inside{};
        if (!SDL_IntersectRect(&both, &display, &inside) || inside.w != both.w ||
            inside.h != both.h)
            return Fail("the two windows do not fit side by side on the display (1280x480 at "
                        "least)");
        return true;
    }

    void Close() {
        plain.Close(); // first: the window screen's end takes SDL down with it
        if (running && screen)
            screen->ResetMode();
        running = false;
        if (screen)
            screen->Release();
        screen = nullptr;
        delete core;
        core = nullptr;
        gCore = nullptr;
        if (!old.empty())
            fs::current_path(old);
        old.clear();
    }

    void Current(bool ours) {
        if (ours)
            SDL_GL_MakeCurrent(oursWindow, oursContext);
        else
            SDL_GL_MakeCurrent(plain.window, plain.context);
    }

    void OursFrame() {
        bool ok = screen->BeginFrame();
        ok = screen->Clear() && ok;
        ok = screen->DrawFrame() && ok;
        ok = screen->SwapBuffers() && ok;
        hub.Send(true);
        if (!ok)
            Fail("a frame of the window screen failed: " + std::string(error.GetString().c_str()));
    }

    void PlainFrame() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        int width, height;
        SDL_GL_GetDrawableSize(plain.window, &width, &height);
        double t = std::chrono::duration<double>(Clock::now() - plainStart).count();
        scene.Clear(width, height);
        scene.Draw(width, height, t);
        scene.Show();
        SDL_GL_SwapWindow(plain.window);
    }

    // The windows trade places (which showed to weigh on a frame by a per cent or two here),
    // and each side draws a few untimed frames in its new place.
    void TradePlaces() {
        int ox = 0, oy = 0, px = 0, py = 0;
        SDL_GetWindowPosition(oursWindow, &ox, &oy);
        SDL_GetWindowPosition(plain.window, &px, &py);
        SDL_SetWindowPosition(oursWindow, px, py);
        SDL_SetWindowPosition(plain.window, ox, oy);
        for (int i = 0; i < kBlockFrames && !failed; ++i) {
            Current(true);
            OursFrame();
            Current(false);
            PlainFrame();
        }
    }

    // Blocks of frames by turns; which side starts changes from session to session, and the
    // windows trade places halfway through, so that each side draws as long in either place.
    void RunSession() {
        if (!running) {
            Fail("the frame rows ran more often than planned: their windows are closed");
            return;
        }
        std::vector<double> times[2];
        for (std::vector<double> &t : times)
            t.reserve(kSessionFrames);
        const int blocks = 2 * kSessionFrames / kBlockFrames;
        for (int block = 0; block < blocks && !failed; ++block) {
            if (block == blocks / 2)
                TradePlaces();
            const bool ours = (block + sessions) % 2 == 0;
            Current(ours);
            for (int i = 0; i < kBlockFrames && !failed; ++i) {
                Clock::time_point t0 = Clock::now();
                if (ours)
                    OursFrame();
                else
                    PlainFrame();
                times[ours].push_back(std::chrono::duration<double>(Clock::now() - t0).count());
            }
        }
        ++sessions;
        if (failed)
            return;
        double mean[2];
        for (bool ours : {false, true}) {
            double sum = 0;
            for (double t : times[ours])
                sum += t;
            mean[ours] = sum / double(times[ours].size());
            queued[ours].push_back(std::move(times[ours]));
        }
        ratios.push_back(mean[1] / mean[0]);
    }

    Folder folder;
    fs::path old;
    GCoreSystem *core = nullptr;
    gciScreen *screen = nullptr;
    GTransmitter hub;
    GError error;
    bool running = false, failed = false;
    std::string why;
    SDL_Window *oursWindow = nullptr;
    SDL_GLContext oursContext = nullptr;
    PlainWindow plain;
    GlScene scene;
    Clock::time_point plainStart;
    int samples[2] = {};
    int oursSamples = 0; // the window screen's, as its modes name them
    int sessions = 0;
    int taken[2] = {};
    std::deque<std::vector<double>> queued[2];
    std::vector<double> ratios;
};

// One side's frames of a session, each iteration one frame with the time it took.
void FrameRow(benchmark::State &state, bool ours) {
    FrameDuel &duel = FrameDuel::Get();
    std::vector<double> times = duel.Take(ours);
    if (times.size() != size_t(kSessionFrames)) {
        state.SkipWithError(duel.Why().c_str());
        return;
    }
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(times[i++ % times.size()]);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["samples"] = duel.Samples(ours);
}

void BM_WindowScreenFrame(benchmark::State &state) {
    FrameRow(state, true);
}

void BM_PlainSdlFrame(benchmark::State &state) {
    FrameRow(state, false);
}

// CPU seconds every thread of a process has run so far (the scheduler's nanosecond count,
// finer than the clock ticks of /proc/PID/stat).
double CpuSeconds(pid_t pid) {
    double sum = 0;
    std::error_code ec;
    fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const fs::directory_entry &t : fs::directory_iterator(tasks, ec)) {
        std::ifstream in(t.path() / "schedstat");
        double ns = 0;
        if (in >> ns)
            sum += ns / 1e9;
    }
    return ec ? -1 : sum;
}

pid_t Spawn(const std::vector<std::string> &argv, const fs::path &dir,
            const std::vector<std::string> &env) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        freopen("/dev/null", "r", stdin);
        freopen((dir / (fs::path(argv[0]).filename().string() + ".out")).c_str(), "w", stdout);
        for (const std::string &e : env)
            putenv(const_cast<char *>(e.c_str()));
        bench::Exec(argv);
    }
    return pid;
}

int Shell(const std::string &command) {
    return std::system(command.c_str());
}

void BM_IdleCpu(benchmark::State &state) {
    const double seconds = 5;
    Folder folder;
    std::string rep = (folder.dir / "kiv.rep").string();
    if (Shell(std::string("'") + KIV_KIVREP + "' init '" + rep + "' >/dev/null && '" + KIV_KIVREP +
              "' register '" + rep + "' '" + KIV_WINDOW_IMAGE + "' '" + KIV_TIMER_IMAGE +
              "' >/dev/null") != 0) {
        state.SkipWithError("kivrep could not make kiv.rep");
        return;
    }
    for (auto _ : state) {
        pid_t kiv = Spawn({KIV_EXE}, folder.dir, {});
        // The first mode starts by itself; e in its window ends it, and no mode runs.
        bool idle = Shell("xdotool search --sync --name '^Ri3D' windowfocus --sync type e "
                          ">/dev/null 2>&1") == 0;
        for (int i = 0; i < 100 && idle; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream out(folder.dir / "kiv.out");
            std::string text((std::istreambuf_iterator<char>(out)),
                             std::istreambuf_iterator<char>());
            if (text.find("Ending ScreenMode.") != std::string::npos)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pid_t peer = Spawn({KIV_IDLE_PEER, std::to_string(seconds + 1.5)}, folder.dir, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(700)); // past its start-up
        double kiv0 = CpuSeconds(kiv), peer0 = CpuSeconds(peer);
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        double kiv1 = CpuSeconds(kiv), peer1 = CpuSeconds(peer);
        double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(span);
        state.counters["kiv_cpu_pct"] = 100 * (kiv1 - kiv0) / span;
        state.counters["peer_cpu_pct"] = 100 * (peer1 - peer0) / span;
        kill(kiv, SIGTERM);
        int status;
        waitpid(kiv, &status, 0);
        waitpid(peer, &status, 0);
        if (!idle || kiv0 < 0 || peer0 < 0)
            state.SkipWithError("kiv or the peer did not run as planned");
    }
}

// CPU taken by a real kiv process at the default settings (vsync as the driver gives it), the
// first mode running: 0 the window screen, its frames a second as its title says them; 1 the
// window screen while its window is hidden (unmapped, as no window manager runs); 2 the term
// screen in a tmux pane of 100x30.
void BM_RunningCpu(benchmark::State &state) {
    const double seconds = 5;
    const int which = int(state.range(0));
    Folder folder;
    std::string rep = (folder.dir / "kiv.rep").string();
    std::string screenImage = which == 2 ? KIV_TERM_IMAGE : KIV_WINDOW_IMAGE;
    if (Shell(std::string("'") + KIV_KIVREP + "' init '" + rep + "' >/dev/null && '" + KIV_KIVREP +
              "' register '" + rep + "' '" + screenImage + "' '" + KIV_TIMER_IMAGE +
              "' >/dev/null") != 0) {
        state.SkipWithError("kivrep could not make kiv.rep");
        return;
    }
    const std::string socket = (folder.dir / "tmux").string();
    for (auto _ : state) {
        pid_t kiv = -1;
        bool up = false;
        if (which == 2) {
            std::ofstream script(folder.dir / "run.sh");
            script << "cd '" << folder.dir.string() << "'\necho $$ > pid\nexec '" << KIV_EXE
                   << "' 2>/dev/null\n";
            script.close();
            up = Shell("tmux -S '" + socket + "' -f /dev/null new-session -d -x 100 -y 30 'sh " +
                       (folder.dir / "run.sh").string() + "'") == 0;
            for (int i = 0; i < 100 && up && kiv <= 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                std::ifstream pid(folder.dir / "pid");
                pid >> kiv;
            }
            up = up && kiv > 0;
        } else {
            kiv = Spawn({KIV_EXE}, folder.dir, {"KIV_WINDOW_VSYNC"}); // the default: unset
            up = Shell("xdotool search --sync --name '^Ri3D' windowfocus --sync type v "
                       ">/dev/null 2>&1") == 0;
            if (which == 1)
                up = up && Shell("xdotool search --name '^Ri3D' windowunmap >/dev/null 2>&1") == 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // past its start-up
        double kiv0 = CpuSeconds(kiv);
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        double kiv1 = CpuSeconds(kiv);
        double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(span);
        state.counters["kiv_cpu_pct"] = 100 * (kiv1 - kiv0) / span;
        if (which != 2) {
            FILE *title = popen("xdotool search --name '^Ri3D' getwindowname 2>/dev/null", "r");
            char line[200] = "";
            if (title && fgets(line, sizeof line, title)) {
                const char *fps = std::strstr(line, " fps");
                const char *at = fps;
                while (at && at > line && at[-1] != ' ')
                    --at;
                if (fps)
                    state.counters["fps"] = std::atof(at);
            }
            if (title)
                pclose(title);
        }
        if (which == 2)
            Shell("tmux -S '" + socket + "' kill-server >/dev/null 2>&1");
        if (kiv > 0) {
            kill(kiv, SIGTERM);
            int status;
            waitpid(kiv, &status, 0); // a child of ours unless tmux ran it
        }
        if (!up || kiv0 < 0)
            state.SkipWithError("kiv did not run as planned");
    }
    state.SetLabel(which == 0 ? "window" : which == 1 ? "window hidden" : "terminal");
}

// The frames of both rows come from the same interleaved sessions (FrameDuel).
BENCHMARK(BM_WindowScreenFrame)
    ->Iterations(kSessionFrames)
    ->Repetitions(kRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSdlFrame)
    ->Iterations(kSessionFrames)
    ->Repetitions(kRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunningCpu)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    setenv("KIV_WINDOW_VSYNC", "0", 1);
    std::vector<char *> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.push_back(interleave);
    args.push_back(aggregates);
    argc = int(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    BenchRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    std::vector<double> sessions;
    if (const FrameDuel *duel = FrameDuel::Made())
        sessions = duel->Ratios();
    FrameDuel::End();
    double ours = 0, peer = 0;
    for (const auto &[name, ns] : recorder.times) {
        if (name.rfind("BM_WindowScreenFrame", 0) == 0)
            ours = ns;
        if (name.rfind("BM_PlainSdlFrame", 0) == 0)
            peer = ns;
    }
    // As every program reports it: our time over the peer's. The goal is at least 0.97x the
    // plain loop's frames a second: a frame time at most 1 / 0.97 = 1.031 of its (pairs.txt).
    constexpr double kTarget = 1.031;
    std::printf("\nRatio (our time / the peer's; below 1 = we are faster)\n");
    if (ours > 0 && peer > 0)
        std::printf("  %-44s %6.3fx  (%.0f ns vs %.0f ns; %.0f vs %.0f frames a second)  "
                    "target %.3fx: %s\n",
                    "a frame vs the plain SDL2 + OpenGL loop", ours / peer, ours, peer, 1e9 / ours,
                    1e9 / peer, kTarget, ours / peer <= kTarget ? "met" : "MISSED");
    else
        std::printf("  %-44s not measured\n", "a frame vs the plain SDL2 + OpenGL loop");
    if (!sessions.empty()) {
        // Both sides of a session met the same machine: its ratio holds less of the drift.
        std::printf("  %-44s", "each session's ratio of mean frames");
        for (double r : sessions)
            std::printf(" %.3fx", r);
        std::vector<double> sorted = sessions;
        std::sort(sorted.begin(), sorted.end());
        std::printf("  (median %.3fx)\n", sorted[sorted.size() / 2]);
    }
    benchmark::Shutdown();
    return 0;
}
