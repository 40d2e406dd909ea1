//===- bench/process/ProcessBench.cpp - Whole processes, as users run them -------===//
// kivrep list of a 100,000-entry repository, its output to a pipe, against a C program that
// reads the same file and prints one line per entry (wall time, and the peak resident size
// over the file's); kiv in a pseudo-terminal: the time from the key q to the process's end
// while a mode runs, over the same with no mode (where nothing sleeps but on the hub, so that
// time is the process's own teardown); and kiv's CPU while idle with no mode over 20 s.
//===----------------------------------------------------------------------===//
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/RunProgram.h"
#include "bench/persist/BenchValues.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const unsigned long kEntries = 100000;

// The run's folder: the big repository, and a kiv.rep naming the term and timer add-ons.
struct Folder {
    fs::path dir;
    fs::path bigFile;
    unsigned long bigSize = 0;
    bool ok = false;

    Folder() {
        dir = fs::temp_directory_path() / ("kiv-process-bench-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        bigFile = dir / "big.rep";
        // The persist benchmark's file: one image name per entry.
        const std::vector<unsigned char> image = bench::RepositoryImage(kEntries);
        std::ofstream(bigFile, std::ios::binary)
            .write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
        bigSize = image.size();
        fs::path run = dir / "run";
        fs::create_directories(run);
        ok = bench::Run({KIV_KIVREP, "init", "kiv.rep"}, run) == 0 &&
             bench::Run({KIV_KIVREP, "register", "kiv.rep", KIV_TERM_IMAGE, KIV_TIMER_IMAGE},
                        run) == 0;
    }
    ~Folder() { fs::remove_all(dir); }
};

Folder &TheFolder() {
    static Folder folder;
    return folder;
}

struct Finished {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
    size_t bytes = 0;
};

// Runs args with its standard output into a pipe that is read to its end, as a shell's pipe
// would be; the wall time from the fork to the reaping, and the child's own peak.
Finished RunToPipe(const std::vector<std::string> &args) {
    int out[2];
    Finished f;
    if (pipe(out) != 0)
        return f;
    Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        bench::Exec(args);
    }
    close(out[1]);
    char buf[1 << 16];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        f.bytes += size_t(n);
    close(out[0]);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.peakKiB = use.ru_maxrss;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

void ListRuns(benchmark::State &state, const std::vector<std::string> &args) {
    Folder &folder = TheFolder();
    if (!folder.ok) {
        state.SkipWithError("the run folder could not be made");
        return;
    }
    long peak = 0;
    for (auto _ : state) {
        Finished f = RunToPipe(args);
        if (f.status != 0) {
            state.SkipWithError("the listing failed");
            return;
        }
        state.SetIterationTime(f.seconds);
        peak = std::max(peak, f.peakKiB);
    }
    state.counters["peak_rss_over_file"] = double(peak) * 1024 / double(folder.bigSize);
    state.counters["file_mb"] = double(folder.bigSize) / 1e6;
}

void BM_KivrepList(benchmark::State &state) {
    ListRuns(state, {KIV_KIVREP, "list", TheFolder().bigFile.string()});
}
BENCHMARK(BM_KivrepList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CReaderList(benchmark::State &state) {
    ListRuns(state, {KIV_REP_READER, TheFolder().bigFile.string()});
}
BENCHMARK(BM_CReaderList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// kiv in a pseudo-terminal of 80x24 in the run folder, its output drained on a thread.
class Kiv {
public:
    Kiv() {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 24;
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            if (chdir((TheFolder().dir / "run").c_str()) != 0)
                _exit(127);
            setenv("TERM", "xterm-256color", 1);
            execl(KIV_EXE, KIV_EXE, static_cast<char *>(nullptr));
            _exit(127);
        }
        reader = std::thread([this] {
            char buf[1 << 16];
            for (;;) {
                ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0)
                    break;
                seen.fetch_add(size_t(n));
            }
        });
    }
    ~Kiv() {
        if (pid > 0 && !reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            close(master);
        if (reader.joinable())
            reader.join();
    }
    // Waits until output has come and then stopped for quiet (a screen that draws never
    // stops: then until limit).
    void Settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
        Clock::time_point end = Clock::now() + limit;
        size_t last = seen.load();
        Clock::time_point since = Clock::now();
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            size_t now = seen.load();
            if (now != last) {
                last = now;
                since = Clock::now();
            } else if (now > 0 && Clock::now() - since >= quiet) {
                return;
            }
        }
    }
    void Key(char c) {
        ssize_t ignored = write(master, &c, 1);
        (void)ignored;
    }
    // The time from the key to the process's end.
    double QuitSeconds() {
        Clock::time_point start = Clock::now();
        Key('q');
        int status = 0;
        waitpid(pid, &status, 0);
        reaped = true;
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    // CPU time of all the process's threads so far, from /proc.
    double CpuSeconds() const {
        double total = 0;
        fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
        std::error_code ec;
        for (const fs::directory_entry &t : fs::directory_iterator(tasks, ec)) {
            std::ifstream in(t.path() / "schedstat");
            unsigned long long ns = 0;
            if (in >> ns)
                total += double(ns) / 1e9;
        }
        return total;
    }
    bool Running() const { return pid > 0; }

private:
    int master = -1;
    pid_t pid = -1;
    bool reaped = false;
    std::atomic<size_t> seen{0};
    std::thread reader;
};

// Per iteration: one run with a mode (timed) and one without (the teardown), in turn.
void BM_QuitKeyToExit(benchmark::State &state) {
    if (!TheFolder().ok) {
        state.SkipWithError("the run folder could not be made");
        return;
    }
    double withMode = 0, without = 0;
    long n = 0;
    for (auto _ : state) {
        double idle;
        {
            Kiv kiv; // starts the first mode by itself; e ends it
            kiv.Settle(std::chrono::milliseconds(300), std::chrono::seconds(1));
            kiv.Key('e');
            kiv.Settle(std::chrono::milliseconds(300), std::chrono::seconds(5));
            idle = kiv.QuitSeconds();
        }
        Kiv kiv;
        kiv.Settle(std::chrono::milliseconds(300), std::chrono::seconds(1));
        double mode = kiv.QuitSeconds();
        state.SetIterationTime(mode);
        withMode += mode;
        without += idle;
        ++n;
    }
    state.counters["teardown_ms"] = 1000 * without / double(n);
    state.counters["beyond_teardown_ms"] = 1000 * (withMode - without) / double(n);
}
BENCHMARK(BM_QuitKeyToExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// kiv with no mode running for 20 s: the share of one core its threads take.
void BM_IdleCpu(benchmark::State &state) {
    if (!TheFolder().ok) {
        state.SkipWithError("the run folder could not be made");
        return;
    }
    double share = 0;
    for (auto _ : state) {
        Kiv kiv;
        kiv.Settle(std::chrono::milliseconds(300), std::chrono::seconds(1));
        kiv.Key('e'); // the first mode ends: nothing runs
        kiv.Settle(std::chrono::milliseconds(500), std::chrono::seconds(5));
        double before = kiv.CpuSeconds();
        Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(20));
        double spent = kiv.CpuSeconds() - before;
        double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(wall);
        share = 100 * spent / wall;
        kiv.QuitSeconds();
    }
    state.counters["idle_cpu_percent"] = share;
}
BENCHMARK(BM_IdleCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
