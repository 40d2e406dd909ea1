//===- tests/platform/os/SemaphoreTest.cpp - Count semaphores as locks -----===//
#include "kiv/platform/os/Semaphore.h"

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

// Drives the semaphores with real threads, first by id and later through the record pointer too.
// The blocking tests share one pattern: start a thread, sleep for kSettle, check that it has not
// got through, then release or destroy the semaphore and join. Threads report through atomics or
// an Event; the one plain counter is guarded by the semaphore under test. Semaphores are created
// per test and destroyed at its end, so counts do not carry over from one test to the next.
TEST(OsSemaphore, CountOneIsALockUnderContention) {
    SemaphoreHandle lock = create_semaphore(1, "Worldaphore");
    ASSERT_GT(lock, 0);
    const int threads = 8, rounds = 20000;
    long total = 0; // plain: only the semaphore keeps the increments apart
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                if (take_semaphore(lock) != kOk) {
                    ADD_FAILURE() << "acquire failed";
                    return;
                }
                int now = ++inside;
                if (now > mostInside)
                    mostInside = now;
                ++total;
                // The count must drop before the release. Done after it, the next holder could
                // still see this thread inside and read 2 although the lock worked.
                --inside;
                EXPECT_EQ(give_semaphore(lock), kOk);
            }
        });
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(total, long(threads) * rounds) << "no increment was lost";
    EXPECT_EQ(mostInside, 1) << "never two holders at once";
    // No semaphore can hold -1, so a call that returns kOk without writing the count still fails
    // the next check.
    int32_t count = -1;
    EXPECT_EQ(semaphore_count(lock, &count), kOk);
    EXPECT_EQ(count, 1) << "every acquire was given back";
    EXPECT_EQ(destroy_semaphore(lock), kOk);
}

TEST(OsSemaphore, AcquireWaitsUntilRelease) {
    SemaphoreHandle lock = create_semaphore(1, "Worldaphore");
    ASSERT_GT(lock, 0);
    ASSERT_EQ(take_semaphore(lock), kOk);
    std::atomic<bool> got{false};
    std::thread second([&] {
        EXPECT_EQ(take_semaphore(lock), kOk);
        got = true;
        EXPECT_EQ(give_semaphore(lock), kOk);
    });
    // If the thread starts late, got is still false, so a slow machine cannot make the next check
    // fail.
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(got) << "a second acquire must wait while the lock is held";
    EXPECT_EQ(give_semaphore(lock), kOk);
    second.join();
    EXPECT_TRUE(got) << "the release let the waiter through";
    EXPECT_EQ(destroy_semaphore(lock), kOk);
}

class OsSemaphoreCount : public testing::TestWithParam<int32_t> {};

TEST_P(OsSemaphoreCount, LetsThatManyThroughAtOnce) {
    const int32_t initial = GetParam();
    SemaphoreHandle sem = create_semaphore(initial, "os-test");
    ASSERT_GT(sem, 0);
    // With an initial count of 3 the takes leave 2, 1 and 0. With 0 the loop does not run and the
    // semaphore is empty from the start.
    for (int32_t i = 0; i < initial; ++i)
        EXPECT_EQ(take_semaphore(sem), kOk) << "acquire " << i << " of " << initial << " passes";
    int32_t count = -1;
    EXPECT_EQ(semaphore_count(sem, &count), kOk);
    EXPECT_EQ(count, 0);

    std::atomic<bool> got{false};
    std::thread extra([&] {
        EXPECT_EQ(take_semaphore(sem), kOk);
        got = true;
    });
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(got) << "one more than the count waits";
    // The unit comes from a thread that is not waiting and goes to extra, which keeps it, so the
    // count is 0 again when the semaphore is destroyed.
    EXPECT_EQ(give_semaphore(sem), kOk);
    extra.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(destroy_semaphore(sem), kOk);
}

INSTANTIATE_TEST_SUITE_P(Initial, OsSemaphoreCount, testing::Values(0, 1, 3));

TEST(OsSemaphore, ReleaseWakesOneWaiter) {
    SemaphoreHandle sem = create_semaphore(0, "os-test");
    ASSERT_GT(sem, 0);
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    waiters.reserve(3);
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            EXPECT_EQ(take_semaphore(sem), kOk);
            ++passed;
        });
    // This may run before any waiter has gone to sleep. The unit then stays in the count for the
    // first one to arrive, so the outcome is the same.
    EXPECT_EQ(give_semaphore(sem), kOk);
    EXPECT_TRUE(Eventually([&] { return passed == 1; }));
    // One waiter has passed by now; the pause gives a wrongly woken second one time to raise
    // passed to 2.
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(passed, 1) << "one release lets exactly one waiter through";
    // Two waiters are still blocked, and without these two releases the joins below would never
    // return.
    EXPECT_EQ(give_semaphore(sem), kOk);
    EXPECT_EQ(give_semaphore(sem), kOk);
    for (auto &w : waiters)
        w.join();
    EXPECT_EQ(passed, 3);
    EXPECT_EQ(destroy_semaphore(sem), kOk);
}

TEST(OsSemaphore, DeleteWakesWaitersWithAnError) {
    SemaphoreHandle sem = create_semaphore(0, "os-test");
    ASSERT_GT(sem, 0);
    std::atomic<Result> results[2] = {1, 1};
    std::vector<std::thread> waiters;
    // The lambda's reference leads to the array element, not to a loop-local copy, so each thread
    // writes its own slot and may do so after the loop has moved on.
    for (auto &result : results)
        waiters.emplace_back([&] { result = take_semaphore(sem); });
    // A thread that reaches the take only after the deletion gets the same error, so the pause
    // decides what is exercised and not what is expected.
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(destroy_semaphore(sem), kOk);
    for (auto &w : waiters)
        w.join();
    for (auto &result : results)
        EXPECT_EQ(result, kNoSuchSemaphore) << "a waiter learns that its semaphore is gone";
    EXPECT_EQ(take_semaphore(sem), kNoSuchSemaphore) << "a deleted id stays dead";
    EXPECT_EQ(give_semaphore(sem), kNoSuchSemaphore);
    EXPECT_EQ(destroy_semaphore(sem), kNoSuchSemaphore);
}

TEST(OsSemaphore, IdsArePositiveAndDistinct) {
    std::vector<SemaphoreHandle> sems;
    for (int i = 0; i < 10; ++i) {
        SemaphoreHandle sem = create_semaphore(1, nullptr);
        ASSERT_GT(sem, 0);
        // All earlier semaphores are still alive here, so this says nothing about an id being used
        // again after its semaphore is destroyed.
        for (SemaphoreHandle other : sems)
            EXPECT_NE(sem, other);
        sems.push_back(sem);
    }
    ASSERT_EQ(take_semaphore(sems[0]), kOk);
    int32_t count = -1;
    EXPECT_EQ(semaphore_count(sems[1], &count), kOk);
    EXPECT_EQ(count, 1) << "semaphores do not share their counts";
    // The first semaphore still has its unit taken; destroying it must succeed all the same.
    for (SemaphoreHandle sem : sems)
        EXPECT_EQ(destroy_semaphore(sem), kOk);
}

// The record found once is the semaphore its id names: either way of calling moves the same
// count and wakes the same waiters, and both learn of its deletion.
TEST(OsSemaphore, ARecordFoundOnceActsAsItsId) {
    for (SemaphoreHandle bad : {0, -1, INT32_MAX})
        EXPECT_EQ(semaphore_record(bad), nullptr) << bad;
    // The cast picks the record overload, which has to check for null itself instead of reading
    // through the pointer.
    EXPECT_EQ(take_semaphore(static_cast<SemaphoreRecord *>(nullptr)), kNoSuchSemaphore);
    EXPECT_EQ(give_semaphore(static_cast<SemaphoreRecord *>(nullptr)), kNoSuchSemaphore);

    SemaphoreHandle sem = create_semaphore(1, "os-test");
    ASSERT_GT(sem, 0);
    SemaphoreRecord *record = semaphore_record(sem);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(semaphore_record(sem), record);
    // Both semaphores carry the same name, so a name does not identify a record.
    SemaphoreHandle other = create_semaphore(1, "os-test");
    ASSERT_GT(other, 0);
    EXPECT_NE(semaphore_record(other), record);

    ASSERT_EQ(take_semaphore(record), kOk);
    int32_t count = -1;
    EXPECT_EQ(semaphore_count(sem, &count), kOk);
    EXPECT_EQ(count, 0) << "taken through the record, gone from the id's count";
    Event passed;
    std::thread waiter([&] {
        EXPECT_EQ(take_semaphore(sem), kOk);
        passed.Set();
    });
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(passed.IsSet()) << "the id's acquire waits for the record's release";
    EXPECT_EQ(give_semaphore(record), kOk);
    waiter.join();
    // The waiter kept the unit it took. This release stands in for it and brings the count from 0
    // back to 1.
    EXPECT_EQ(give_semaphore(sem), kOk);
    EXPECT_EQ(semaphore_count(sem, &count), kOk);
    EXPECT_EQ(count, 1);

    ASSERT_EQ(take_semaphore(record), kOk);
    std::atomic<Result> asleep{1};
    std::thread sleeper([&] { asleep = take_semaphore(record); });
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(destroy_semaphore(sem), kOk);
    sleeper.join();
    EXPECT_EQ(asleep, kNoSuchSemaphore) << "a waiter on the record learns that it is gone";
    // The pointer is used after its semaphore was destroyed, so a record must stay readable beyond
    // that and answer as dead.
    EXPECT_EQ(take_semaphore(record), kNoSuchSemaphore);
    EXPECT_EQ(give_semaphore(record), kNoSuchSemaphore);
    EXPECT_EQ(destroy_semaphore(other), kOk);
}

TEST(OsSemaphore, BadArgumentsAreRefused) {
    EXPECT_EQ(create_semaphore(-1, "os-test"), kBadValue) << "no negative counts";
    // Zero and -1 can never be ids, while INT32_MAX has the right sign but names no semaphore, so
    // both the range check and the lookup are tried.
    for (SemaphoreHandle bad : {0, -1, INT32_MAX}) {
        SCOPED_TRACE(bad);
        int32_t count = 0;
        EXPECT_EQ(take_semaphore(bad), kNoSuchSemaphore);
        EXPECT_EQ(give_semaphore(bad), kNoSuchSemaphore);
        EXPECT_EQ(destroy_semaphore(bad), kNoSuchSemaphore);
        EXPECT_EQ(semaphore_count(bad, &count), kNoSuchSemaphore);
    }
    SemaphoreHandle sem = create_semaphore(INT32_MAX, "os-test");
    ASSERT_GT(sem, 0);
    // One more than INT32_MAX does not fit an int32_t, so the release has to be refused before
    // anything is added.
    EXPECT_EQ(give_semaphore(sem), kBadValue) << "the count never wraps";
    EXPECT_EQ(semaphore_count(sem, nullptr), kBadValue);
    EXPECT_EQ(destroy_semaphore(sem), kOk);
}

} // namespace
