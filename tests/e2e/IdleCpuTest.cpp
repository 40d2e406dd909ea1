//===- tests/e2e/IdleCpuTest.cpp - An idle run sleeps until it has something to do ---===//
// With no mode running and nothing stored, the driver waits on the hub: between ticks and
// keys the process takes (almost) no processor time. Each sample starts once the call log
// shows the run in the state measured, and spans a few seconds; the bounds are loose.
//===----------------------------------------------------------------------===//
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/KivProcess.h"
#include "tests/support/ProcessorTime.h"

namespace {

class IdleCpu : public KivProcess {
protected:
    // The share of one core the running kiv takes over window, once the log shows line and
    // settle has passed: the work that follows the last logged call of a start (the key
    // reader's thread, the first timer arming) is not what an idle run costs.
    double ShareAfter(const std::string &line, std::chrono::milliseconds settle,
                      std::chrono::milliseconds window) {
        if (!WaitForLog(line)) {
            ADD_FAILURE() << "never saw " << line;
            return -1;
        }
        std::this_thread::sleep_for(settle);
        auto wall0 = std::chrono::steady_clock::now();
        double cpu0 = ProcessorSeconds(Pid());
        std::this_thread::sleep_for(window); // the span measured, not a wait for a state
        double cpu1 = ProcessorSeconds(Pid());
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
    // The timer's last Attach is the start's last logged call.
    double idle = ShareAfter("timer Attach hub=none", std::chrono::milliseconds(500),
                             std::chrono::milliseconds(3000));
    End();

    MakeRepository();
    Env("KIV_TEST_SCREEN_MODES", "2"); // mode 1 starts at once and draws
    Start();
    double running = ShareAfter("screen BeginFrame", std::chrono::milliseconds(0),
                                std::chrono::milliseconds(1000));
    End();

    std::printf("share of a core: idle %.4f, running %.4f\n", idle, running);
    ASSERT_GE(idle, 0);
    ASSERT_GE(running, 0);
    EXPECT_LE(idle, 0.005) << "share of a core while idle";
    EXPECT_LT(idle, running) << "idle " << idle << " against running " << running;
}

} // namespace
