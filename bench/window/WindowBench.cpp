//===- bench/window/WindowBench.cpp - The window screen against a plain SDL2 + GL loop ---===//
// Under an X server (scripts/bench.sh starts Xvfb), both with vsync off, 640x480:
// - the time of a frame of the window screen, loaded through the core as kiv loads it and driven
//   turn by turn as kiv's driver does (BeginFrame, Clear, DrawFrame, SwapBuffers, the hub's
//   Send), against a bare SDL2 window drawing the same meshes with the same shaders (GlScene)
//   in a plain loop; the ratio printed at the end is our frame time over the loop's;
// - CPU taken by a real kiv process with the window screen while no mode runs (the first mode
//   ended with `e`), against a plain SDL2 program polling events with SDL_Delay(1) a loop.
//===----------------------------------------------------------------------===//
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "kiv/components/ComponentIds.h"
#include "kiv/components/gciScreen.h"
#include "kiv/core/GCoreSystem.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/persist/GRepository.h"
#include "kiv/platform/GError.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kSamples = 4; // as the window screen asks by default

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

void BM_WindowScreenFrame(benchmark::State &state) {
    Folder folder;
    fs::path old = fs::current_path();
    fs::current_path(folder.dir);
    {
        GRepository repo;
        repo.Init(GString("kiv.rep"), true, false);
    }
    static unsigned char arg0[] = "bench";
    static unsigned char *argv[] = {arg0, nullptr};
    GCoreSystem *core = new GCoreSystem(1, argv);
    gCore = core;
    GBaseInterface *out = nullptr;
    gciScreen *screen = nullptr;
    if (core->RegisterComponent(GString(KIV_WINDOW_IMAGE), true) &&
        core->LoadComponent(CLSID_GScreen, nullptr, IID_IGScreen, &out))
        screen = static_cast<gciScreen *>(out);
    GTransmitter hub;
    GError error;
    if (screen) {
        screen->Attach(&hub, &error, GId());
        screen->SetName(GString("Ri3D"));
        ScreenMode mode = (*screen->GetModes())[0]; // 640x480 in a window
        screen->SetMode(mode);
    }
    if (!screen || !screen->InitMode()) {
        state.SkipWithError(
            ("no window screen: " + std::string(error.GetString().c_str())).c_str());
    } else {
        for (auto _ : state) {
            screen->BeginFrame();
            screen->Clear();
            screen->DrawFrame();
            screen->SwapBuffers();
            hub.Send(true);
        }
        state.SetItemsProcessed(int64_t(state.iterations()));
        screen->ResetMode();
    }
    if (screen)
        screen->Release();
    delete core;
    gCore = nullptr;
    fs::current_path(old);
}

void BM_PlainSdlFrame(benchmark::State &state) {
    PlainWindow w;
    GlScene scene;
    std::string why;
    if (!w.Open(kWidth, kHeight, SDL_WINDOW_SHOWN) ||
        !scene.Create(why, GlPicture::SamplesFor(kSamples))) {
        state.SkipWithError(("no plain window: " + std::string(SDL_GetError()) + why).c_str());
        return;
    }
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        int width, height;
        SDL_GL_GetDrawableSize(w.window, &width, &height);
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        scene.Clear(width, height);
        scene.Draw(width, height, t);
        scene.Show();
        SDL_GL_SwapWindow(w.window);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["samples"] = scene.Samples(); // as many as the window screen's modes name
    scene.Destroy();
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
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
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

// The machine may be busy: five runs each, interleaved, the medians compared.
BENCHMARK(BM_WindowScreenFrame)
    ->MinTime(2)
    ->UseRealTime()
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSdlFrame)
    ->MinTime(2)
    ->UseRealTime()
    ->Repetitions(5)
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
    benchmark::Shutdown();
    return 0;
}
