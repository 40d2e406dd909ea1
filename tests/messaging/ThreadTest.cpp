//===- tests/messaging/ThreadTest.cpp - GThread and GSemaphore over the OS layer ===//
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "kiv/messaging/GSemaphore.h"
#include "kiv/messaging/GSemaphoreHold.h"
#include "kiv/messaging/GThread.h"
#include "kiv/platform/os/Thread.h"
#include "tests/support/Waiting.h"

namespace {

using ostest::Event;
using ostest::Eventually;
using ostest::kSettle;

// Counts its runs and its wake-ups; sleeps between them.
class CountingThread : public GThread {
public:
    // EndThread has to run in this destructor, because Go uses the atomics and the event declared
    // below, and they are destroyed as soon as this body ends.
    ~CountingThread() override { EndThread(); }

    void Go() override {
        threadId = os::current_thread();
        ++runs;
        // Set comes after threadId and runs are written, so a test that has waited on started can
        // check both at once without polling.
        started.Set();
        // Suspend answers true for a wake-up by Resume and false once the thread is being ended,
        // which is what lets Go return. The Resume that starts the thread counts in runs, not in
        // wakes.
        while (Suspend(0))
            ++wakes;
        left = true;
    }
    // Ends the thread while the test still looks at its counters.
    void End() { EndThread(); }

    std::atomic<int> runs{0};
    std::atomic<int> wakes{0};
    std::atomic<bool> left{false};
    std::atomic<os::ThreadHandle> threadId{0};
    Event started;
};

TEST(Thread, DefaultGoWritesItsLineOnceAndEnds) {
    testing::internal::CaptureStdout();
    {
        GThread thread;
        std::this_thread::sleep_for(kSettle);
        EXPECT_TRUE(thread.Resume()) << "the first resume starts the thread";
        // The thread ends in its own time, so Resume may still answer true for a while; the poll
        // repeats it until it is refused.
        EXPECT_TRUE(Eventually([&] { return !thread.Resume(); }))
            << "after its line the thread ends, so it can no longer be resumed";
    }
    // The output is read after the inner scope has destroyed the thread, so nothing can still be
    // writing to it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Accidentally called default thread! Exiting.\n");
}

TEST(Thread, NeverResumedThreadWritesNothing) {
    testing::internal::CaptureStdout();
    { GThread thread; }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "")
        << "destroying a thread that never ran does not run its Go";
}

TEST(Thread, GoRunsOnlyAfterTheFirstResumeOnItsOwnNamedThread) {
    CountingThread thread;
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(thread.runs, 0) << "construction must not start the work";
    EXPECT_TRUE(thread.Resume());
    ASSERT_TRUE(thread.started.Wait());
    EXPECT_EQ(thread.runs, 1);
    EXPECT_NE(thread.threadId, os::current_thread()) << "Go runs on a thread of its own";
    EXPECT_GT(os::thread_named("ZizedUDiraro"), 0) << "the thread carries the engine's name";
    EXPECT_EQ(os::thread_priority(thread.threadId), os::kNormalPriority);
}

TEST(Thread, EveryResumeWakesASleepingThreadAndNoneIsLost) {
    CountingThread thread;
    ASSERT_TRUE(thread.Resume());
    ASSERT_TRUE(thread.started.Wait());
    // Waiting for wake-up i before the next Resume pairs them one to one. The count starts at 1
    // because the starting Resume left wakes at 0.
    for (int i = 1; i <= 200; ++i) {
        // Resume may reach the thread before it suspends again; it must still count.
        ASSERT_TRUE(thread.Resume());
        ASSERT_TRUE(Eventually([&] { return thread.wakes >= i; })) << "wake-up " << i << " lost";
    }
}

TEST(Thread, EndingLetsGoReturnFromItsSuspend) {
    CountingThread thread;
    ASSERT_TRUE(thread.Resume());
    ASSERT_TRUE(thread.started.Wait());
    // The pause lets the thread fall asleep in Suspend, so that End has to wake it from there.
    std::this_thread::sleep_for(kSettle);
    thread.End();
    // This is read without polling: End may return only after Go has set left as its last step.
    EXPECT_TRUE(thread.left) << "Go has returned once the end has come back";
    EXPECT_FALSE(thread.Resume()) << "an ended thread cannot be resumed";
    EXPECT_FALSE(thread.Suspend(0));
    thread.End(); // a second end is harmless
}

TEST(Thread, EndingANeverStartedThreadDoesNotRunIt) {
    CountingThread thread;
    thread.End();
    EXPECT_EQ(thread.runs, 0);
    EXPECT_FALSE(thread.left);
}

// A Suspend from any thread other than the one suspending itself is refused.
TEST(Thread, SuspendFromAnotherThreadFails) {
    CountingThread thread;
    EXPECT_FALSE(thread.Suspend(0));
}

TEST(Semaphore, CountOneLetsOneHolderThroughAtATime) {
    GSemaphore lock(1ul);
    ASSERT_TRUE(lock.Acquire());
    std::atomic<bool> got{false};
    std::thread other([&] {
        EXPECT_TRUE(lock.Acquire());
        got = true;
        EXPECT_TRUE(lock.Release());
    });
    // The pause gives the other thread time to block in Acquire. If it is slow to start, got is
    // still false, so a slow machine cannot make the check fail.
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(got) << "a second Acquire must wait while the first holds the lock";
    // Release must come before the join, since the other thread cannot finish while it waits in
    // Acquire.
    EXPECT_TRUE(lock.Release());
    other.join();
    EXPECT_TRUE(got) << "the release lets the waiter through";
}

TEST(Semaphore, CountZeroWaitsForARelease) {
    GSemaphore signal(0ul);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        EXPECT_TRUE(signal.Acquire());
        got = true;
    });
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(got);
    EXPECT_TRUE(signal.Release());
    waiter.join();
    EXPECT_TRUE(got);
}

TEST(Semaphore, GuardsACounterAcrossThreads) {
    GSemaphore lock(1ul);
    long counter = 0; // plain on purpose: only the lock orders the writes
    std::thread threads[4];
    for (std::thread &t : threads)
        t = std::thread([&] {
            for (int i = 0; i < 20000; ++i) {
                lock.Acquire();
                ++counter;
                lock.Release();
            }
        });
    for (std::thread &t : threads)
        t.join();
    // Four threads add 20000 each, 80000 in all; two increments that overlapped could lose one and
    // leave the total short.
    EXPECT_EQ(counter, 4 * 20000);
}

TEST(Semaphore, ACountTheOsCannotHoldFailsInsteadOfWrapping) {
    GSemaphore huge(0x100000001ul); // would wrap to 1
    // 0x100000001 is 2^32 + 1, so its low 32 bits are 1. A wrapped count would let this Acquire
    // succeed; the test expects a refusal, and one that does not block.
    EXPECT_FALSE(huge.Acquire());
    EXPECT_FALSE(huge.Release());
}

// The hold takes the semaphore once and gives it back once on every way out of its scope,
// through the virtual operations, so a derived semaphore sees both.
TEST(SemaphoreHold, TakesOnceAndGivesBackOnEveryWayOut) {
    class Counted : public GSemaphore {
    public:
        // The overrides count calls without passing them on, so a count of zero blocks nobody. A
        // hold that bypassed the virtual calls would leave both counters at 0.
        Counted() : GSemaphore(static_cast<unsigned char>(0)) {}
        bool Acquire() override {
            ++acquired;
            return true;
        }
        bool Release() override {
            ++released;
            return true;
        }
        int acquired = 0, released = 0;
    } counted;
    enum Way { kEnd, kReturn, kThrow };
    auto scope = [&](Way way) {
        GSemaphoreHold hold(counted);
        EXPECT_EQ(counted.acquired - counted.released, 1) << "held inside the scope";
        if (way == kReturn)
            return;
        if (way == kThrow)
            throw std::runtime_error("leaving");
    };
    int ways = 0;
    for (Way way : {kEnd, kReturn, kThrow}) {
        try {
            // For kThrow the exception leaves the lambda and unwinding destroys the hold before
            // the handler is entered, so the counters are settled when they are checked below.
            scope(way);
        } catch (const std::runtime_error &) {
        }
        ++ways;
        // The counters are not reset between ways, so they must read 1, 2 and 3 in turn; a second
        // Release on one way would show at once.
        EXPECT_EQ(counted.acquired, ways) << "way " << way;
        EXPECT_EQ(counted.released, ways) << "way " << way;
    }
}

} // namespace
