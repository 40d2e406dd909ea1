//===- tests/e2e/IdleCpuTest.cpp - An idle run sleeps until it has something to do ---===//
// With no mode running and nothing stored, the driver waits on the hub: between ticks and
// keys the process takes (almost) no processor time. Each sample starts once the call log
// shows the run in the state measured, and spans a few seconds; the bounds are loose.
//===----------------------------------------------------------------------===//
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/KivProcess.h"

namespace {

// Seconds of processor time pid has used so far, or -1.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')'); // the name may hold spaces
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) // state .. cmajflt
        fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / double(sysconf(_SC_CLK_TCK));
}

class IdleCpu : public KivProcess {
protected:
    // The share of one core the running kiv takes over window, once the log shows line.
    double ShareAfter(const std::string &line, std::chrono::milliseconds window) {
        if (!WaitForLog(line)) {
            ADD_FAILURE() << "never saw " << line;
            return -1;
        }
        auto wall0 = std::chrono::steady_clock::now();
        double cpu0 = CpuSeconds(Pid());
        std::this_thread::sleep_for(window); // the span measured, not a wait for a state
        double cpu1 = CpuSeconds(Pid());
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        return cpu0 < 0 || cpu1 < 0 ? -1 : (cpu1 - cpu0) / wall;
    }

    void End() {
        Signal(SIGTERM);
        Finished f = Finish();
        EXPECT_EQ(f.status, 0);
    }
};

TEST_F(IdleCpu, AnIdleRunTakesLessThanARunningModeAndAtMostHalfAPercent) {
    MakeRepository();
    Env("KIV_TEST_SCREEN_MODES", "0"); // no mode can start: idle from the first turn on
    Start();
    double idle = ShareAfter("screen GetModes", std::chrono::milliseconds(3000));
    End();

    MakeRepository();
    Env("KIV_TEST_SCREEN_MODES", "2"); // mode 1 starts at once and draws
    Start();
    double running = ShareAfter("screen BeginFrame", std::chrono::milliseconds(1000));
    End();

    std::printf("share of a core: idle %.4f, running %.4f\n", idle, running);
    ASSERT_GE(idle, 0);
    ASSERT_GE(running, 0);
    EXPECT_LE(idle, 0.005) << "share of a core while idle";
    EXPECT_LT(idle, running) << "idle " << idle << " against running " << running;
}

} // namespace
