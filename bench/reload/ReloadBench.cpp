//===- bench/reload/ReloadBench.cpp - From a new build in place to its first frame ------===//
// kiv --reload in a pseudo-terminal with copies of the bundled term and timer images: each
// iteration renames a fresh copy of term.so into place and times the way to the first bytes
// the new screen writes (the first output after kiv's "reloaded" line on standard error, by
// when the old screen is gone). The window screen's run does the same with window.so on an
// Xvfb the program starts itself, up to the first frame in the new build's window. The quiet
// moment kiv waits for is part of that time; the counters give it and the time beyond it.
//===----------------------------------------------------------------------===//
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/RunProgram.h"
#include "kiv/host/Reloader.h"

#ifdef KIV_WINDOW_IMAGE
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <sys/prctl.h>

#include <set>
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// kiv --reload in a terminal of its own, standard error to a pipe.
class Kiv {
public:
    explicit Kiv(const fs::path &dir) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 24;
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            dup2(ends[1], 2);
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            setenv("TERM", "xterm-256color", 1);
            execl(KIV_EXE, KIV_EXE, "--reload", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        errRead = ends[0];
    }
    ~Kiv() {
        if (pid > 0) {
            char q = 'q';
            (void)!write(master, &q, 1);
            int status = 0;
            for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
                Drain(10);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            close(master);
        if (errRead >= 0)
            close(errRead);
    }
    bool Ok() const { return pid > 0 && master >= 0 && errRead >= 0; }

    // Reads the terminal for up to millis; the bytes read.
    size_t Drain(int millis) {
        size_t got = 0;
        struct pollfd p = {master, POLLIN, 0};
        char buf[1 << 16];
        while (poll(&p, 1, millis) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            got += size_t(n);
            millis = 0;
        }
        return got;
    }
    // Reads the terminal (so the screen never blocks on it) until standard error brings a
    // line ending in "reloaded"; false after limit.
    bool WaitReloaded(std::chrono::milliseconds limit) {
        Clock::time_point end = Clock::now() + limit;
        while (Clock::now() < end) {
            struct pollfd p[2] = {{master, POLLIN, 0}, {errRead, POLLIN, 0}};
            if (poll(p, 2, 100) <= 0)
                continue;
            if (p[0].revents & POLLIN)
                Drain(0);
            if (p[1].revents & POLLIN) {
                char buf[4096];
                ssize_t n = read(errRead, buf, sizeof buf);
                if (n <= 0)
                    return false;
                err.append(buf, size_t(n));
                if (err.find(": reloaded\n") != std::string::npos) {
                    err.clear();
                    return true;
                }
            }
        }
        return false;
    }
    // Blocks until the terminal's next bytes come; false after limit.
    bool NextOutput(int millis) {
        struct pollfd p = {master, POLLIN, 0};
        return poll(&p, 1, millis) > 0;
    }

private:
    pid_t pid = -1;
    int master = -1, errRead = -1;
    std::string err;
};

void BM_ReloadToFirstFrame(benchmark::State &state) {
    fs::path dir = fs::temp_directory_path() / ("kiv-reload-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(KIV_TERM_IMAGE, dir / "term.so");
    fs::copy_file(KIV_TIMER_IMAGE, dir / "timer.so");
    if (bench::Run({KIV_KIVREP, "init", "kiv.rep"}, dir) != 0 ||
        bench::Run({KIV_KIVREP, "register", "kiv.rep", "term.so", "timer.so"}, dir) != 0) {
        state.SkipWithError("the run folder could not be made");
        return;
    }
    double total = 0;
    long n = 0;
    {
        Kiv kiv(dir);
        if (!kiv.Ok()) {
            state.SkipWithError("kiv did not start");
            return;
        }
        kiv.Drain(500); // the first picture is up
        for (auto _ : state) {
            fs::copy_file(KIV_TERM_IMAGE, dir / "term.new", fs::copy_options::overwrite_existing);
            Clock::time_point start = Clock::now();
            fs::rename(dir / "term.new", dir / "term.so");
            if (!kiv.WaitReloaded(std::chrono::seconds(10)) || !kiv.NextOutput(5000)) {
                state.SkipWithError("the new build was not taken");
                break;
            }
            double s = std::chrono::duration<double>(Clock::now() - start).count();
            state.SetIterationTime(s);
            total += s;
            ++n;
            kiv.Drain(50);
        }
    }
    fs::remove_all(dir);
    double quiet = double(Reloader::kQuiet.count());
    state.counters["quiet_ms"] = quiet;
    state.counters["beyond_quiet_ms"] = n ? 1000 * total / double(n) - quiet : 0;
}
BENCHMARK(BM_ReloadToFirstFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

#ifdef KIV_WINDOW_IMAGE
// An Xvfb of the program's own: it picks a free display itself and writes its number.
class Xvfb {
public:
    Xvfb() {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM); // a benchmark stopped half-way leaves no server
            close(ends[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(ends[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        std::string number;
        char c;
        struct pollfd p = {ends[0], POLLIN, 0};
        while (pid > 0 && poll(&p, 1, 30000) > 0 && read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ends[0]);
        if (!number.empty())
            display = ":" + number;
    }
    ~Xvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string display; // empty when the server did not come up

private:
    pid_t pid = -1;
};

// Watches a display for the first picture a window made from now on gets: each top-level
// window created is given a damage record, and the first damage reported on one is the first
// frame swapped into it (the window screen's windows have no background the server paints).
class FirstFrameWatch {
public:
    explicit FirstFrameWatch(const std::string &display) {
        x = XOpenDisplay(display.c_str());
        int error = 0;
        if (!x || !XDamageQueryExtension(x, &damageBase, &error))
            return;
        // A window gone before its record is made is no fault of ours.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
        XSync(x, False);
        ok = true;
    }
    ~FirstFrameWatch() {
        if (x)
            XCloseDisplay(x);
    }
    FirstFrameWatch(const FirstFrameWatch &) = delete;
    FirstFrameWatch &operator=(const FirstFrameWatch &) = delete;
    bool Ok() const { return ok; }
    int Fd() const { return ConnectionNumber(x); }

    // Windows made before now no longer count.
    void Restart() {
        Take();
        fresh.clear();
        drawn = false;
    }
    // Handles what the server sent; true once a window made since Restart has been drawn in,
    // with at the time the first such report was read.
    bool Take() {
        while (XPending(x) > 0) {
            XEvent e;
            XNextEvent(x, &e);
            if (e.type == CreateNotify) {
                fresh.insert(e.xcreatewindow.window);
                XDamageCreate(x, e.xcreatewindow.window, XDamageReportNonEmpty);
                XFlush(x);
            } else if (e.type == damageBase + XDamageNotify && !drawn &&
                       fresh.count(reinterpret_cast<XDamageNotifyEvent *>(&e)->drawable) != 0) {
                drawn = true;
                at = Clock::now();
            }
        }
        return drawn;
    }
    Clock::time_point at;

private:
    Display *x = nullptr;
    int damageBase = 0;
    bool ok = false, drawn = false;
    std::set<Window> fresh;
};

// kiv --reload with the window screen on display, standard error to a pipe.
class WindowKiv {
public:
    WindowKiv(const fs::path &dir, const std::string &display) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(ends[1], 2);
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            execl(KIV_EXE, KIV_EXE, "--reload", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        errRead = ends[0];
    }
    ~WindowKiv() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
                usleep(10000);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (errRead >= 0)
            close(errRead);
    }
    WindowKiv(const WindowKiv &) = delete;
    WindowKiv &operator=(const WindowKiv &) = delete;
    bool Ok() const { return pid > 0 && errRead >= 0; }

    // Waits until a window made since watch's Restart is drawn in and, when reload, standard
    // error has brought a line ending in "reloaded"; false after limit.
    bool WaitFirstFrame(FirstFrameWatch &watch, bool reload, std::chrono::milliseconds limit) {
        bool reloaded = !reload;
        Clock::time_point end = Clock::now() + limit;
        while (!(watch.Take() && reloaded)) {
            if (Clock::now() >= end)
                return false;
            struct pollfd p[2] = {{watch.Fd(), POLLIN, 0}, {errRead, POLLIN, 0}};
            if (poll(p, 2, 100) <= 0 || !(p[1].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            ssize_t n = read(errRead, buf, sizeof buf);
            if (n <= 0)
                return false; // kiv is gone
            err.append(buf, size_t(n));
            if (reload && err.find(": reloaded\n") != std::string::npos) {
                err.clear();
                reloaded = true;
            }
        }
        return true;
    }

private:
    pid_t pid = -1;
    int errRead = -1;
    std::string err;
};

// As above with the window screen (and its keyboard) on an Xvfb: each iteration renames a
// fresh copy of window.so into place and times the way to the first frame swapped into the
// new build's window.
void BM_WindowReloadToFirstFrame(benchmark::State &state) {
    Xvfb server;
    if (server.display.empty()) {
        state.SkipWithError("Xvfb did not start (scripts/deps.sh lists it)");
        return;
    }
    FirstFrameWatch watch(server.display);
    if (!watch.Ok()) {
        state.SkipWithError("the X server has no damage reports");
        return;
    }
    fs::path dir =
        fs::temp_directory_path() / ("kiv-window-reload-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(KIV_WINDOW_IMAGE, dir / "window.so");
    fs::copy_file(KIV_TIMER_IMAGE, dir / "timer.so");
    if (bench::Run({KIV_KIVREP, "init", "kiv.rep"}, dir) != 0 ||
        bench::Run({KIV_KIVREP, "register", "kiv.rep", "window.so", "timer.so"}, dir) != 0) {
        fs::remove_all(dir);
        state.SkipWithError("the run folder could not be made");
        return;
    }
    double total = 0;
    long n = 0;
    {
        WindowKiv kiv(dir, server.display);
        if (!kiv.Ok() || !kiv.WaitFirstFrame(watch, false, std::chrono::seconds(30))) {
            fs::remove_all(dir);
            state.SkipWithError("kiv's window did not come up");
            return;
        }
        for (auto _ : state) {
            fs::copy_file(KIV_WINDOW_IMAGE, dir / "window.new",
                          fs::copy_options::overwrite_existing);
            watch.Restart();
            Clock::time_point start = Clock::now();
            fs::rename(dir / "window.new", dir / "window.so");
            if (!kiv.WaitFirstFrame(watch, true, std::chrono::seconds(10))) {
                state.SkipWithError("the new build's window was not drawn in");
                break;
            }
            double s = std::chrono::duration<double>(watch.at - start).count();
            state.SetIterationTime(s);
            total += s;
            ++n;
        }
    }
    fs::remove_all(dir);
    double quiet = double(Reloader::kQuiet.count());
    state.counters["quiet_ms"] = quiet;
    state.counters["beyond_quiet_ms"] = n ? 1000 * total / double(n) - quiet : 0;
}
BENCHMARK(BM_WindowReloadToFirstFrame)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
