//===- bench/reload/ReloadBench.cpp - From a new build in place to its first frame ------===//
// kiv --reload in a pseudo-terminal with copies of the bundled term and timer images: each
// iteration renames a fresh copy of term.so into place and times the way to the first bytes
// the new screen writes (the first output after kiv's "reloaded" line on standard error, by
// when the old screen is gone). The quiet moment kiv waits for is part of that time; the
// counters give it and the time beyond it.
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

} // namespace

BENCHMARK_MAIN();
