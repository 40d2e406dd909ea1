//===- tests/platform/os/OsThreadTest.cpp - Suspended start, resume, kill --===//
#include "kiv/platform/os/Thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Waiting.h"

namespace {

using namespace os;
using ostest::Event;
using ostest::Eventually;
using ostest::kSettle;

ThreadHandle Self() {
    return current_thread();
}

// Ends a thread that a fault left asleep, so a failing test fails instead of hanging.
void Rescue(ThreadHandle thread) {
    end_thread(thread);
}

TEST(OsThread, DoesNotRunBeforeFirstResume) {
    struct Context {
        std::atomic<bool> ran{false};
    } context;
    ThreadHandle thread = create_suspended_thread(
        [](void *data) -> long {
            static_cast<Context *>(data)->ran = true;
            return 7;
        },
        "os-test", kNormalPriority, &context);
    ASSERT_GT(thread, 0) << "a spawned thread gets a positive id";

    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(context.ran) << "the thread must wait, suspended, for its first resume";

    EXPECT_EQ(wake_thread(thread), kOk);
    long exitValue = 0;
    EXPECT_EQ(join_thread(thread, &exitValue), kOk);
    EXPECT_TRUE(context.ran) << "after the resume the entry has run";
    EXPECT_EQ(exitValue, 7) << "join_thread reports the entry's result";
    EXPECT_EQ(wake_thread(thread), kNoSuchThread) << "a joined thread is forgotten";
    EXPECT_EQ(join_thread(thread, nullptr), kNoSuchThread) << "and cannot be joined twice";
}

TEST(OsThread, EntryGetsItsData) {
    int values[3] = {1, 2, 3};
    std::vector<ThreadHandle> threads;
    for (int &value : values) {
        ThreadHandle thread = create_suspended_thread(
            [](void *data) -> long { return long{*static_cast<int *>(data)} * 10; }, "os-test",
            kNormalPriority, &value);
        ASSERT_GT(thread, 0);
        threads.push_back(thread);
    }
    for (size_t i = 0; i < threads.size(); ++i) {
        EXPECT_EQ(wake_thread(threads[i]), kOk);
        long exitValue = 0;
        EXPECT_EQ(join_thread(threads[i], &exitValue), kOk);
        EXPECT_EQ(exitValue, values[i] * 10) << "each thread sees the data it was spawned with";
    }
}

TEST(OsThread, IdsArePositiveAndDistinct) {
    std::vector<ThreadHandle> threads;
    for (int i = 0; i < 20; ++i) {
        ThreadHandle thread = create_suspended_thread([](void *) -> long { return 0; }, "os-test",
                                                      kNormalPriority, nullptr);
        ASSERT_GT(thread, 0);
        for (ThreadHandle other : threads)
            EXPECT_NE(thread, other) << "ids are never shared";
        threads.push_back(thread);
    }
    EXPECT_NE(Self(), threads.front()) << "a spawned thread's id is not the spawner's";
    for (ThreadHandle thread : threads)
        EXPECT_EQ(end_thread(thread), kOk);
}

// The thread is running (not suspended) when the second resume comes, and only suspends after
// it: its suspend must return at once. Repeated, because a remembered resume that is only
// sometimes lost is the fault this guards against.
TEST(OsThread, ResumeBeforeSuspendIsRemembered) {
    struct Context {
        Event started;
        std::atomic<bool> resumedEarly{false};
        std::atomic<Result> result{1};
        Event done;
    };
    for (int round = 0; round < 300; ++round) {
        Context context;
        ThreadHandle thread = create_suspended_thread(
            [](void *data) -> long {
                auto *c = static_cast<Context *>(data);
                c->started.Set();
                while (!c->resumedEarly)
                    std::this_thread::yield();
                c->result = sleep_until_woken(current_thread());
                c->done.Set();
                return 0;
            },
            "os-test-early", kNormalPriority, &context);
        ASSERT_GT(thread, 0);
        ASSERT_EQ(wake_thread(thread), kOk);
        ASSERT_TRUE(context.started.Wait());
        ASSERT_EQ(wake_thread(thread), kOk) << "a resume to a running thread is accepted";
        context.resumedEarly = true;
        bool returned = context.done.Wait();
        if (!returned)
            Rescue(thread);
        ASSERT_TRUE(returned) << "round " << round << ": the early resume was lost";
        EXPECT_EQ(context.result, kOk) << "the suspend was ended by the resume, not a kill";
        EXPECT_EQ(join_thread(thread, nullptr), kOk);
    }
}

// The receiver's pattern: a consumer that sleeps whenever it has caught up, producers that
// count up and resume it. Any lost wake-up leaves the consumer asleep behind the count.
struct CountingContext {
    int target = 0;
    std::atomic<int> produced{0};
    std::atomic<int> consumed{0};
    Event done;
};

long CountingConsumer(void *data) {
    auto *c = static_cast<CountingContext *>(data);
    ThreadHandle self = current_thread();
    while (c->consumed < c->target) {
        if (c->consumed < c->produced) {
            ++c->consumed;
            continue;
        }
        if (sleep_until_woken(self) == kEndRequested)
            return -1;
    }
    c->done.Set();
    return c->consumed;
}

class OsThreadWakeUps : public testing::TestWithParam<int> {};

TEST_P(OsThreadWakeUps, NoWakeUpIsLost) {
    const int producers = GetParam();
    const int perProducer = 200;
    for (int round = 0; round < 50; ++round) {
        CountingContext context;
        context.target = producers * perProducer;
        ThreadHandle consumer = create_suspended_thread(CountingConsumer, "os-test-consumer",
                                                        kNormalPriority, &context);
        ASSERT_GT(consumer, 0);
        std::vector<std::thread> posting;
        posting.reserve(static_cast<size_t>(producers));
        for (int p = 0; p < producers; ++p)
            posting.emplace_back([&] {
                for (int i = 0; i < perProducer; ++i) {
                    ++context.produced;
                    wake_thread(consumer);
                }
            });
        for (auto &t : posting)
            t.join();
        bool finished = context.done.Wait();
        if (!finished)
            Rescue(consumer);
        ASSERT_TRUE(finished) << "round " << round << ": the consumer slept with "
                              << context.produced - context.consumed << " counts unseen";
        long exitValue = 0;
        EXPECT_EQ(join_thread(consumer, &exitValue), kOk);
        EXPECT_EQ(exitValue, context.target);
    }
}

INSTANTIATE_TEST_SUITE_P(Producers, OsThreadWakeUps, testing::Values(1, 4));

TEST(OsThread, KillEndsASuspendedThread) {
    struct Context {
        Event suspending;
        std::atomic<Result> first{1};
        std::atomic<Result> second{1};
        std::atomic<bool> left{false};
    } context;
    ThreadHandle thread = create_suspended_thread(
        [](void *data) -> long {
            auto *c = static_cast<Context *>(data);
            ThreadHandle self = current_thread();
            c->suspending.Set();
            c->first = sleep_until_woken(self);
            c->second = sleep_until_woken(self);
            c->left = true;
            return 0;
        },
        "os-test-victim", kNormalPriority, &context);
    ASSERT_GT(thread, 0);
    ASSERT_EQ(wake_thread(thread), kOk);
    ASSERT_TRUE(context.suspending.Wait());
    std::this_thread::sleep_for(kSettle); // most likely asleep by now; either way must work

    EXPECT_EQ(end_thread(thread), kOk);
    EXPECT_TRUE(context.left) << "kill returns only once the thread has left its entry";
    EXPECT_EQ(context.first, kEndRequested) << "the suspension point reports the kill";
    EXPECT_EQ(context.second, kEndRequested) << "and so does every later one, at once";
    EXPECT_EQ(wake_thread(thread), kNoSuchThread) << "the killed thread is forgotten";
    EXPECT_EQ(end_thread(thread), kNoSuchThread);
}

TEST(OsThread, KillOfANeverResumedThreadDoesNotRunIt) {
    std::atomic<bool> ran{false};
    ThreadHandle thread = create_suspended_thread(
        [](void *data) -> long {
            static_cast<std::atomic<bool> *>(data)->store(true);
            return 0;
        },
        "os-test-unstarted", kNormalPriority, &ran);
    ASSERT_GT(thread, 0);
    EXPECT_EQ(end_thread(thread), kOk);
    EXPECT_FALSE(ran) << "a thread killed before its first resume never enters its entry";
    EXPECT_EQ(wake_thread(thread), kNoSuchThread);
}

// Kill is cooperative: a thread busy elsewhere finishes that work and stops at its next
// suspension point; until then the killer waits.
TEST(OsThread, KillWaitsForTheNextSuspensionPoint) {
    struct Context {
        Event busy;
        std::atomic<bool> mayFinish{false};
        std::atomic<bool> workDone{false};
    } context;
    ThreadHandle thread = create_suspended_thread(
        [](void *data) -> long {
            auto *c = static_cast<Context *>(data);
            c->busy.Set();
            while (!c->mayFinish)
                std::this_thread::yield();
            c->workDone = true;
            return sleep_until_woken(current_thread()) == kEndRequested ? 1 : 0;
        },
        "os-test-busy", kNormalPriority, &context);
    ASSERT_GT(thread, 0);
    ASSERT_EQ(wake_thread(thread), kOk);
    ASSERT_TRUE(context.busy.Wait());

    std::atomic<Result> killResult{1};
    Event killReturned;
    std::thread killer([&] {
        killResult = end_thread(thread);
        killReturned.Set();
    });
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(killReturned.IsSet()) << "kill cannot end a thread between suspension points";
    context.mayFinish = true;
    EXPECT_TRUE(killReturned.Wait());
    killer.join();
    EXPECT_EQ(killResult, kOk);
    EXPECT_TRUE(context.workDone) << "the thread finished its work before it left";
}

TEST(OsThread, KillFromTheThreadItself) {
    struct Context {
        std::atomic<Result> kill{1};
        std::atomic<Result> first{1};
        std::atomic<Result> second{1};
        Event done;
    } context;
    ThreadHandle thread = create_suspended_thread(
        [](void *data) -> long {
            auto *c = static_cast<Context *>(data);
            ThreadHandle self = current_thread();
            c->kill = end_thread(self);
            c->first = sleep_until_woken(self);
            c->second = sleep_until_woken(self);
            c->done.Set();
            return 0;
        },
        "os-test-suicide", kNormalPriority, &context);
    ASSERT_GT(thread, 0);
    ASSERT_EQ(wake_thread(thread), kOk);
    ASSERT_TRUE(context.done.Wait());
    EXPECT_EQ(context.kill, kOk) << "a thread may kill itself; it only gets marked";
    EXPECT_EQ(context.first, kEndRequested) << "its next suspension point tells it to leave";
    EXPECT_EQ(context.second, kEndRequested);
    EXPECT_TRUE(Eventually([&] { return wake_thread(thread) == kNoSuchThread; }))
        << "once it has returned, the thread frees itself without anyone joining it";
}

TEST(OsThread, ConcurrentKillsEndTheThreadOnce) {
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> entries{0};
        ThreadHandle thread = create_suspended_thread(
            [](void *data) -> long {
                ++*static_cast<std::atomic<int> *>(data);
                while (sleep_until_woken(current_thread()) != kEndRequested) {
                }
                return 0;
            },
            "os-test-shared", kNormalPriority, &entries);
        ASSERT_GT(thread, 0);
        if (round % 2) { // half of them are killed before they ran
            ASSERT_EQ(wake_thread(thread), kOk);
        }

        std::atomic<Result> results[3] = {1, 1, 1};
        std::vector<std::thread> killers;
        killers.emplace_back([&] { results[0] = end_thread(thread); });
        killers.emplace_back([&] { results[1] = end_thread(thread); });
        killers.emplace_back([&] { results[2] = join_thread(thread, nullptr); });
        for (auto &t : killers)
            t.join();
        int ok = 0;
        for (auto &result : results) {
            EXPECT_TRUE(result == kOk || result == kNoSuchThread)
                << "a late caller finds the thread gone, never an error beyond that";
            ok += result == kOk;
        }
        EXPECT_GE(ok, 1) << "at least the first killer ends it";
        EXPECT_LE(entries.load(), 1);
        EXPECT_EQ(wake_thread(thread), kNoSuchThread) << "after the kills the record is gone";
    }
}

TEST(OsThread, ARecordStaysUntilJoinedAfterTheThreadReturned) {
    Event returning;
    ThreadHandle thread = create_suspended_thread(
        [](void *data) -> long {
            static_cast<Event *>(data)->Set();
            return 42;
        },
        "os-test-zombie", kNormalPriority, &returning);
    ASSERT_GT(thread, 0);
    ASSERT_EQ(wake_thread(thread), kOk);
    ASSERT_TRUE(returning.Wait());
    EXPECT_TRUE(Eventually([&] { return wake_thread(thread) == kNoSuchThread; }))
        << "a thread that has returned cannot be resumed";
    long exitValue = 0;
    EXPECT_EQ(join_thread(thread, &exitValue), kOk) << "but can still be joined";
    EXPECT_EQ(exitValue, 42);
}

TEST(OsThread, FindSelfInASpawnedThread) {
    std::atomic<ThreadHandle> seen{0};
    ThreadHandle thread = create_suspended_thread(
        [](void *data) -> long {
            static_cast<std::atomic<ThreadHandle> *>(data)->store(current_thread());
            return 0;
        },
        "os-test-self", kNormalPriority, &seen);
    ASSERT_GT(thread, 0);
    ASSERT_EQ(wake_thread(thread), kOk);
    ASSERT_EQ(join_thread(thread, nullptr), kOk);
    EXPECT_EQ(seen, thread) << "current_thread() in a thread gives the id spawn gave";
}

TEST(OsThread, FindSelfInThreadsNotSpawnedHere) {
    ThreadHandle mainId = Self();
    EXPECT_GT(mainId, 0) << "the main thread gets an id too";
    EXPECT_EQ(Self(), mainId) << "and keeps it";

    ThreadHandle ids[2] = {0, 0};
    std::thread a([&] { ids[0] = Self(); });
    std::thread b([&] { ids[1] = Self(); });
    a.join();
    b.join();
    EXPECT_GT(ids[0], 0);
    EXPECT_GT(ids[1], 0);
    EXPECT_NE(ids[0], ids[1]) << "each thread its own id";
    EXPECT_NE(ids[0], mainId);
    EXPECT_NE(ids[1], mainId);
    EXPECT_EQ(thread_priority(ids[0]), kNoSuchThread)
        << "the id of a foreign thread goes when the thread ends";
    EXPECT_EQ(thread_priority(mainId), kNormalPriority) << "foreign threads count as normal";
}

TEST(OsThread, FindByName) {
    ThreadHandle first = create_suspended_thread([](void *) -> long { return 0; }, "os-test-named",
                                                 kNormalPriority, nullptr);
    ThreadHandle second = create_suspended_thread([](void *) -> long { return 0; }, "os-test-named",
                                                  kNormalPriority, nullptr);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(thread_named("os-test-named"), first < second ? first : second)
        << "of two threads with one name, the older is found";
    EXPECT_EQ(thread_named("os-test-nobody"), kNotFound);
    EXPECT_EQ(end_thread(first), kOk);
    EXPECT_EQ(thread_named("os-test-named"), second) << "a killed thread is no longer found";
    EXPECT_EQ(end_thread(second), kOk);
    EXPECT_EQ(thread_named("os-test-named"), kNotFound);
}

class OsThreadPriority : public testing::TestWithParam<int32_t> {};

TEST_P(OsThreadPriority, IsStored) {
    const int32_t priority = GetParam();
    ThreadHandle thread = create_suspended_thread([](void *) -> long { return 0; }, "os-test-prio",
                                                  priority, nullptr);
    ASSERT_GT(thread, 0);
    EXPECT_EQ(thread_priority(thread), priority) << "spawn stores the priority it is given";
    EXPECT_EQ(change_thread_priority(thread, kNormalPriority), priority)
        << "set gives back the previous priority";
    EXPECT_EQ(thread_priority(thread), kNormalPriority);
    EXPECT_EQ(change_thread_priority(thread, priority), kNormalPriority);
    EXPECT_EQ(thread_priority(thread), priority);
    EXPECT_EQ(end_thread(thread), kOk);
}

INSTANTIATE_TEST_SUITE_P(Range, OsThreadPriority,
                         testing::Values(kLowestPriority, 1, 5, 9, kNormalPriority, 15, 100,
                                         kHighestPriority));

class OsThreadBadPriority : public testing::TestWithParam<int32_t> {};

TEST_P(OsThreadBadPriority, IsRefused) {
    const int32_t priority = GetParam();
    EXPECT_EQ(
        create_suspended_thread([](void *) -> long { return 0; }, "os-test", priority, nullptr),
        kBadValue);
    ThreadHandle thread = create_suspended_thread([](void *) -> long { return 0; }, "os-test",
                                                  kNormalPriority, nullptr);
    ASSERT_GT(thread, 0);
    EXPECT_EQ(change_thread_priority(thread, priority), kBadValue);
    EXPECT_EQ(thread_priority(thread), kNormalPriority) << "a refused value changes nothing";
    EXPECT_EQ(end_thread(thread), kOk);
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, OsThreadBadPriority,
                         testing::Values(-1, kHighestPriority + 1, INT32_MIN, INT32_MAX));

// The core-system thread lowers itself to priority 0; on Linux that may only ever make the
// thread nicer, which an unprivileged process is always allowed to do.
TEST(OsThread, LowPriorityRaisesTheNiceValue) {
    struct Context {
        std::atomic<int32_t> previous{-100};
        std::atomic<int> niceBefore{-100};
        std::atomic<int> niceAfter{-100};
    } context;
    ThreadHandle thread = create_suspended_thread(
        [](void *data) -> long {
            auto *c = static_cast<Context *>(data);
            c->niceBefore = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            c->previous = change_thread_priority(current_thread(), kLowestPriority);
            c->niceAfter = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            return 0;
        },
        "os-test-nice", kNormalPriority, &context);
    ASSERT_GT(thread, 0);
    ASSERT_EQ(wake_thread(thread), kOk);
    ASSERT_EQ(join_thread(thread, nullptr), kOk);
    EXPECT_EQ(context.previous, kNormalPriority);
    EXPECT_GE(context.niceAfter, std::min(context.niceBefore + 5, 19))
        << "priority 0 makes the thread five steps nicer, as far as Linux goes";
}

TEST(OsThread, ForeignThreadPriorityIsStored) {
    int32_t previous = 0, now = 0;
    std::thread t([&] {
        ThreadHandle self = Self();
        previous = change_thread_priority(self, 20);
        now = thread_priority(self);
    });
    t.join();
    EXPECT_EQ(previous, kNormalPriority);
    EXPECT_EQ(now, 20) << "a thread not spawned here still has its priority stored";
}

TEST(OsThread, UnknownIdsAreRefused) {
    for (ThreadHandle bad : {0, -1, INT32_MAX}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(wake_thread(bad), kNoSuchThread);
        EXPECT_EQ(end_thread(bad), kNoSuchThread);
        EXPECT_EQ(join_thread(bad, nullptr), kNoSuchThread);
        EXPECT_EQ(sleep_until_woken(bad), kNoSuchThread);
        EXPECT_EQ(change_thread_priority(bad, kNormalPriority), kNoSuchThread);
        EXPECT_EQ(thread_priority(bad), kNoSuchThread);
    }
}

TEST(OsThread, CallsThatCannotWorkAreRefused) {
    EXPECT_EQ(create_suspended_thread(nullptr, "os-test", kNormalPriority, nullptr), kBadValue)
        << "a thread needs an entry";

    ThreadHandle other = create_suspended_thread([](void *) -> long { return 0; }, "os-test",
                                                 kNormalPriority, nullptr);
    ASSERT_GT(other, 0);
    EXPECT_EQ(sleep_until_woken(other), kNotAllowed) << "only a thread itself may suspend it";
    EXPECT_EQ(end_thread(other), kOk);

    ThreadHandle mainId = Self();
    EXPECT_EQ(end_thread(mainId), kNotAllowed) << "a thread not spawned here cannot be killed";
    EXPECT_EQ(join_thread(mainId, nullptr), kNotAllowed) << "nor joined";

    std::atomic<Result> selfWait{1};
    ThreadHandle thread = create_suspended_thread(
        [](void *data) -> long {
            static_cast<std::atomic<Result> *>(data)->store(join_thread(current_thread(), nullptr));
            return 0;
        },
        "os-test", kNormalPriority, &selfWait);
    ASSERT_GT(thread, 0);
    ASSERT_EQ(wake_thread(thread), kOk);
    ASSERT_EQ(join_thread(thread, nullptr), kOk);
    EXPECT_EQ(selfWait, kNotAllowed) << "a thread waiting for itself would never wake";
}

TEST(OsThread, ResumeOfAForeignThreadWakesItsSuspend) {
    ThreadHandle foreign = 0;
    Event haveId, woke;
    std::atomic<Result> result{1};
    std::thread t([&] {
        foreign = Self();
        haveId.Set();
        result = sleep_until_woken(foreign);
        woke.Set();
    });
    ASSERT_TRUE(haveId.Wait());
    EXPECT_EQ(wake_thread(foreign), kOk);
    bool returned = woke.Wait();
    if (!returned)
        wake_thread(foreign); // a foreign thread cannot be killed; wake it to end the test
    t.join();
    EXPECT_TRUE(returned) << "any thread with an id can sleep and be woken, early or not";
    EXPECT_EQ(result, kOk);
}

TEST(OsThread, ManyThreadsComeAndGo) {
    std::vector<ThreadHandle> threads;
    for (int i = 0; i < 100; ++i) {
        ThreadHandle thread = create_suspended_thread(
            [](void *) -> long {
                while (sleep_until_woken(current_thread()) != kEndRequested) {
                }
                return 0;
            },
            "os-test-crowd", kNormalPriority, nullptr);
        ASSERT_GT(thread, 0);
        if (i % 3) {
            EXPECT_EQ(wake_thread(thread), kOk);
        }
        threads.push_back(thread);
    }
    for (ThreadHandle thread : threads)
        EXPECT_EQ(end_thread(thread), kOk);
    EXPECT_EQ(thread_named("os-test-crowd"), kNotFound) << "nothing of them is left";
}

} // namespace
