//===- tests/platform/os/ApplicationTest.cpp - The loop, quits and signals -===//
#include "kiv/platform/os/EventLoop.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kiv/platform/os/Thread.h"

#include "tests/support/Waiting.h"

namespace {

using namespace os;

constexpr uint32_t kStarted = 0x54525453; // "STRT": the loop is running, handlers are in
constexpr uint32_t kStop = 0x504f5453;    // "STOP"
constexpr uint32_t kMarker = 0x4b524d00;  // "\0MRK" plus a number in the low byte

ThreadHandle Self() {
    return current_thread();
}

// Records what reaches each hook and on which thread; everything but the hooks' inputs is
// only touched by the loop's thread, and read after Run has returned.
class TestApp : public EventLoop {
public:
    int refusals = 0; // quit requests to refuse before accepting one
    int quitAsks = 0;
    ThreadHandle quitThread = 0;
    std::vector<uint32_t> received;
    std::vector<std::pair<int, ThreadHandle>> signals;
    std::function<void(uint32_t)> onMessage;
    std::atomic<bool> watchdogFired{false};
    std::atomic<bool> signalSeen{false};

    // Run, but a loop that a fault keeps going is made to quit after a while and fails the
    // test instead of hanging it.
    Result RunGuarded() {
        ostest::Event ended;
        std::thread watchdog([&] {
            if (!ended.Wait()) {
                watchdogFired = true;
                Post(kQuitMessage);
            }
        });
        Result result = Run();
        ended.Set();
        watchdog.join();
        EXPECT_FALSE(watchdogFired) << "the loop did not end by itself";
        return result;
    }

    bool QuitRequested() override {
        quitThread = Self();
        if (watchdogFired)
            return true;
        return quitAsks++ >= refusals;
    }
    void OnMessage(uint32_t what) override {
        received.push_back(what);
        if (onMessage)
            onMessage(what);
    }
    void SignalReceived(int sig) override {
        signals.emplace_back(sig, Self());
        signalSeen = true;
        EventLoop::SignalReceived(sig); // the default: a quit request
    }
};

TEST(OsApplication, CurrentNamesTheLoopWhileItExists) {
    EXPECT_EQ(EventLoop::Current(), nullptr);
    {
        TestApp app;
        EXPECT_EQ(EventLoop::Current(), &app) << "the constructor makes it the current loop";
    }
    EXPECT_EQ(EventLoop::Current(), nullptr) << "the destructor clears it";
}

TEST(OsApplication, QuitPostedFromAnotherThreadEndsRun) {
    TestApp app;
    ThreadHandle loop = Self();
    std::thread poster;
    app.onMessage = [&](uint32_t what) {
        if (what == kStarted)
            poster = std::thread([&] {
                EXPECT_EQ(app.Post(kMarker + 1), kOk);
                EXPECT_EQ(app.Post(kMarker + 2), kOk);
                EXPECT_EQ(app.Post(kQuitMessage), kOk);
            });
    };
    ASSERT_EQ(app.Post(kStarted), kOk);
    EXPECT_EQ(app.RunGuarded(), kOk);
    poster.join();
    EXPECT_EQ(app.received, (std::vector<uint32_t>{kStarted, kMarker + 1, kMarker + 2}))
        << "messages are handled in the order posted, all before the quit";
    EXPECT_EQ(app.quitAsks, 1);
    EXPECT_EQ(app.quitThread, loop) << "QuitRequested is asked on the loop's thread";
}

class OsApplicationRefusals : public testing::TestWithParam<int> {};

TEST_P(OsApplicationRefusals, RefusedQuitKeepsTheLoopRunning) {
    const int refusals = GetParam();
    TestApp app;
    app.refusals = refusals;
    std::thread poster;
    app.onMessage = [&](uint32_t what) {
        if (what == kStarted)
            poster = std::thread([&] {
                for (int i = 0; i <= refusals; ++i) {
                    app.Post(kQuitMessage);
                    app.Post(kMarker + static_cast<uint32_t>(i));
                }
            });
    };
    app.Post(kStarted);
    EXPECT_EQ(app.RunGuarded(), kOk);
    poster.join();
    EXPECT_EQ(app.quitAsks, refusals + 1) << "Run ends at the first accepted request";
    std::vector<uint32_t> expected{kStarted};
    for (int i = 0; i < refusals; ++i)
        expected.push_back(kMarker + static_cast<uint32_t>(i));
    EXPECT_EQ(app.received, expected)
        << "after each refusal the loop goes on; after the acceptance it handles nothing more";
}

INSTANTIATE_TEST_SUITE_P(Count, OsApplicationRefusals, testing::Values(0, 1, 3));

TEST(OsApplication, MessagesPostedBeforeRunAreHandledByIt) {
    TestApp app;
    app.Post(kMarker + 1);
    app.Post(kMarker + 2);
    app.Post(kQuitMessage);
    EXPECT_EQ(app.RunGuarded(), kOk);
    EXPECT_EQ(app.received, (std::vector<uint32_t>{kMarker + 1, kMarker + 2}));
}

TEST(OsApplication, EveryMessageOfManyPostersArrivesInOrder) {
    TestApp app;
    const uint32_t posters = 4, each = 2000;
    std::thread coordinator;
    app.onMessage = [&](uint32_t what) {
        if (what != kStarted)
            return;
        coordinator = std::thread([&] {
            std::vector<std::thread> threads;
            for (uint32_t p = 0; p < posters; ++p)
                threads.emplace_back([&app, p] {
                    for (uint32_t i = 0; i < each; ++i)
                        app.Post((p + 1) << 16 | i);
                });
            for (auto &t : threads)
                t.join();
            app.Post(kQuitMessage);
        });
    };
    app.Post(kStarted);
    EXPECT_EQ(app.RunGuarded(), kOk);
    coordinator.join();
    ASSERT_EQ(app.received.size(), 1 + posters * each) << "no message was lost";
    std::vector<uint32_t> next(posters + 1, 0);
    for (size_t k = 1; k < app.received.size(); ++k) {
        uint32_t p = app.received[k] >> 16, i = app.received[k] & 0xffff;
        ASSERT_TRUE(p >= 1 && p <= posters);
        ASSERT_EQ(i, next[p]) << "each poster's messages arrive in its order";
        ++next[p];
    }
}

TEST(OsApplication, RunWhileALoopRunsIsRefused) {
    EventLoop other;
    TestApp app;
    Result nested = kOk, concurrent = kOk, otherApp = kOk;
    app.onMessage = [&](uint32_t what) {
        if (what != kStarted)
            return;
        nested = app.Run();
        std::thread t([&] {
            concurrent = app.Run();
            otherApp = other.Run();
        });
        t.join();
        app.Post(kQuitMessage);
    };
    app.Post(kStarted);
    EXPECT_EQ(app.RunGuarded(), kOk);
    EXPECT_EQ(nested, kNotAllowed) << "Run inside its own loop";
    EXPECT_EQ(concurrent, kNotAllowed) << "Run from a second thread";
    EXPECT_EQ(otherApp, kNotAllowed) << "the signals belong to one loop at a time";
}

TEST(OsApplication, RunCanRunAgainAfterItEnded) {
    TestApp app;
    app.Post(kQuitMessage);
    ASSERT_EQ(app.RunGuarded(), kOk);
    std::thread deliverer;
    app.onMessage = [&](uint32_t what) {
        if (what == kStarted)
            deliverer = std::thread([] { raise(SIGTERM); });
    };
    app.Post(kStarted);
    EXPECT_EQ(app.RunGuarded(), kOk)
        << "the second loop ends on a signal, so it caught signals too";
    deliverer.join();
    ASSERT_EQ(app.signals.size(), 1u);
    EXPECT_EQ(app.signals[0].first, SIGTERM);
    EXPECT_EQ(app.quitAsks, 2);
}

struct SignalCase {
    const char *label;
    int sig;
    bool toProcess; // kill(getpid()) reaches any thread; raise only the thread that calls it
};

void PrintTo(const SignalCase &c, std::ostream *out) {
    *out << c.label;
}

class OsApplicationSignals : public testing::TestWithParam<SignalCase> {};

// Under the race detector, the first signal that reaches a thread while it runs (not while it
// waits in a call the detector watches) is now and then never handed to the handler: a few
// fresh processes in a thousand on two loaded cores. A signal the thread took before avoids it.
void TakeASignalFirst() {
    struct sigaction quiet = {}, before;
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    sigaction(SIGUSR1, &quiet, &before);
    raise(SIGUSR1);
    sigaction(SIGUSR1, &before, nullptr);
}

TEST_P(OsApplicationSignals, ReachTheHookOnTheLoopThread) {
    const SignalCase &c = GetParam();
    TakeASignalFirst();
    TestApp app;
    ThreadHandle loop = Self();
    ThreadHandle delivererId = 0;
    std::thread deliverer;
    app.onMessage = [&](uint32_t what) {
        if (what == kStarted)
            deliverer = std::thread([&] {
                delivererId = Self();
                if (c.toProcess)
                    kill(getpid(), c.sig);
                else
                    raise(c.sig);
                // The sender stays until the loop has the signal (or the watchdog gave up): a
                // race detector hands a signal to the handler only at the receiving thread's
                // next call it watches, and one that had already ended would never run it.
                while (!app.signalSeen && !app.watchdogFired)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
    };
    app.Post(kStarted);
    EXPECT_EQ(app.RunGuarded(), kOk) << "the default hook turned the signal into an accepted quit";
    deliverer.join();
    ASSERT_EQ(app.signals.size(), 1u) << "one signal, one call";
    EXPECT_EQ(app.signals[0].first, c.sig);
    EXPECT_EQ(app.signals[0].second, loop) << "the hook runs on the loop's thread";
    EXPECT_NE(app.signals[0].second, delivererId) << "not in the handler on the sender's thread";
    EXPECT_EQ(app.quitAsks, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OsApplicationSignals,
    testing::Values(SignalCase{"RaisedInt", SIGINT, false},
                    SignalCase{"RaisedTerm", SIGTERM, false},
                    SignalCase{"RaisedHup", SIGHUP, false}, SignalCase{"SentInt", SIGINT, true},
                    SignalCase{"SentTerm", SIGTERM, true}, SignalCase{"SentHup", SIGHUP, true}),
    [](const testing::TestParamInfo<SignalCase> &p) { return std::string(p.param.label); });

// Raises a second signal from QuitRequested once it has refused the first quit.
class SignalAfterRefusal : public TestApp {
public:
    std::vector<std::thread> deliverers;
    bool QuitRequested() override {
        bool accepted = TestApp::QuitRequested();
        if (!accepted)
            deliverers.emplace_back([] { raise(SIGHUP); });
        return accepted;
    }
};

// The host refuses quits while its driver runs: a signal must then leave the loop running.
TEST(OsApplication, ARefusedSignalQuitKeepsTheLoopRunning) {
    SignalAfterRefusal app;
    app.refusals = 1;
    app.onMessage = [&](uint32_t what) {
        if (what == kStarted)
            app.deliverers.emplace_back([] { raise(SIGINT); });
    };
    app.Post(kStarted);
    EXPECT_EQ(app.RunGuarded(), kOk);
    for (auto &t : app.deliverers)
        t.join();
    ASSERT_EQ(app.signals.size(), 2u) << "the loop went on after the refusal and took the next";
    EXPECT_EQ(app.signals[0].first, SIGINT);
    EXPECT_EQ(app.signals[1].first, SIGHUP);
    EXPECT_EQ(app.quitAsks, 2);
}

volatile sig_atomic_t gMarkerCalls = 0;
void MarkerHandler(int) {
    gMarkerCalls = gMarkerCalls + 1;
}

TEST(OsApplication, PreviousHandlersAndMaskComeBackAfterRun) {
    struct sigaction saved[3];
    const int sigs[3] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i)
        sigaction(sigs[i], nullptr, &saved[i]);
    sigset_t savedMask;
    pthread_sigmask(SIG_SETMASK, nullptr, &savedMask);

    struct sigaction mine = {};
    sigemptyset(&mine.sa_mask);
    mine.sa_handler = SIG_IGN;
    sigaction(SIGINT, &mine, nullptr);
    mine.sa_handler = MarkerHandler;
    sigaction(SIGTERM, &mine, nullptr);
    mine.sa_handler = SIG_DFL;
    sigaction(SIGHUP, &mine, nullptr);
    const sighandler_t expected[3] = {SIG_IGN, MarkerHandler, SIG_DFL};
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &hup, nullptr);

    auto handler = [](int sig) {
        struct sigaction now;
        sigaction(sig, nullptr, &now);
        return now.sa_handler;
    };
    auto hupBlocked = [] {
        sigset_t now;
        pthread_sigmask(SIG_SETMASK, nullptr, &now);
        return sigismember(&now, SIGHUP) == 1;
    };

    {
        TestApp app;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(handler(sigs[i]), expected[i]) << "constructing touches no handler";
        bool replaced[3] = {false, false, false};
        bool blockedDuringRun = true;
        app.onMessage = [&](uint32_t what) {
            if (what != kStarted)
                return;
            for (int i = 0; i < 3; ++i)
                replaced[i] = handler(sigs[i]) != expected[i];
            blockedDuringRun = hupBlocked();
            app.Post(kQuitMessage);
        };
        app.Post(kStarted);
        EXPECT_EQ(app.RunGuarded(), kOk);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(replaced[i]) << "signal " << sigs[i] << " is caught while Run runs";
        EXPECT_FALSE(blockedDuringRun) << "the loop's thread takes the signals itself";
    }

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(handler(sigs[i]), expected[i]) << "signal " << sigs[i] << " has its old handler";
    EXPECT_TRUE(hupBlocked()) << "and the loop's thread its old mask";
    raise(SIGINT); // ignored again, so the process goes on
    gMarkerCalls = 0;
    raise(SIGTERM);
    EXPECT_EQ(gMarkerCalls, 1) << "the restored handler is the one called";

    pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    for (int i = 0; i < 3; ++i)
        sigaction(sigs[i], &saved[i], nullptr);
}

double ThreadCpuMilliseconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// An idle loop sleeps: over a long quiet spell the loop's thread uses next to no processor.
TEST(OsApplication, SleepsWhileIdle) {
    TestApp app;
    double start = 0, stop = 0;
    std::thread waker;
    app.onMessage = [&](uint32_t what) {
        if (what == kStarted) {
            start = ThreadCpuMilliseconds();
            waker = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                app.Post(kStop);
            });
        } else if (what == kStop) {
            stop = ThreadCpuMilliseconds();
            app.Post(kQuitMessage);
        }
    };
    app.Post(kStarted);
    EXPECT_EQ(app.RunGuarded(), kOk);
    waker.join();
    EXPECT_LT(stop - start, 200.0) << "a spinning loop would have burnt the whole 400 ms";
}

} // namespace
