//===- tests/platform/os/SemaphoreTest.cpp - Count semaphores as locks -----===//
#include "platform/os/Semaphore.h"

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

TEST(OsSemaphore, CountOneIsALockUnderContention) {
    sem_id lock = create_sem(1, "Worldaphore");
    ASSERT_GT(lock, 0);
    const int threads = 8, rounds = 20000;
    long total = 0; // plain: only the semaphore keeps the increments apart
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                if (acquire_sem(lock) != kOk) {
                    ADD_FAILURE() << "acquire failed";
                    return;
                }
                int now = ++inside;
                if (now > mostInside)
                    mostInside = now;
                ++total;
                --inside;
                EXPECT_EQ(release_sem(lock), kOk);
            }
        });
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(total, long(threads) * rounds) << "no increment was lost";
    EXPECT_EQ(mostInside, 1) << "never two holders at once";
    int32_t count = -1;
    EXPECT_EQ(get_sem_count(lock, &count), kOk);
    EXPECT_EQ(count, 1) << "every acquire was given back";
    EXPECT_EQ(delete_sem(lock), kOk);
}

TEST(OsSemaphore, AcquireWaitsUntilRelease) {
    sem_id lock = create_sem(1, "Worldaphore");
    ASSERT_GT(lock, 0);
    ASSERT_EQ(acquire_sem(lock), kOk);
    std::atomic<bool> got{false};
    std::thread second([&] {
        EXPECT_EQ(acquire_sem(lock), kOk);
        got = true;
        EXPECT_EQ(release_sem(lock), kOk);
    });
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(got) << "a second acquire must wait while the lock is held";
    EXPECT_EQ(release_sem(lock), kOk);
    second.join();
    EXPECT_TRUE(got) << "the release let the waiter through";
    EXPECT_EQ(delete_sem(lock), kOk);
}

class OsSemaphoreCount : public testing::TestWithParam<int32_t> {};

TEST_P(OsSemaphoreCount, LetsThatManyThroughAtOnce) {
    const int32_t initial = GetParam();
    sem_id sem = create_sem(initial, "os-test");
    ASSERT_GT(sem, 0);
    for (int32_t i = 0; i < initial; ++i)
        EXPECT_EQ(acquire_sem(sem), kOk) << "acquire " << i << " of " << initial << " passes";
    int32_t count = -1;
    EXPECT_EQ(get_sem_count(sem, &count), kOk);
    EXPECT_EQ(count, 0);

    std::atomic<bool> got{false};
    std::thread extra([&] {
        EXPECT_EQ(acquire_sem(sem), kOk);
        got = true;
    });
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(got) << "one more than the count waits";
    EXPECT_EQ(release_sem(sem), kOk);
    extra.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(delete_sem(sem), kOk);
}

INSTANTIATE_TEST_SUITE_P(Initial, OsSemaphoreCount, testing::Values(0, 1, 3));

TEST(OsSemaphore, ReleaseWakesOneWaiter) {
    sem_id sem = create_sem(0, "os-test");
    ASSERT_GT(sem, 0);
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            EXPECT_EQ(acquire_sem(sem), kOk);
            ++passed;
        });
    EXPECT_EQ(release_sem(sem), kOk);
    EXPECT_TRUE(Eventually([&] { return passed == 1; }));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(passed, 1) << "one release lets exactly one waiter through";
    EXPECT_EQ(release_sem(sem), kOk);
    EXPECT_EQ(release_sem(sem), kOk);
    for (auto &w : waiters)
        w.join();
    EXPECT_EQ(passed, 3);
    EXPECT_EQ(delete_sem(sem), kOk);
}

TEST(OsSemaphore, DeleteWakesWaitersWithAnError) {
    sem_id sem = create_sem(0, "os-test");
    ASSERT_GT(sem, 0);
    std::atomic<status_t> results[2] = {1, 1};
    std::vector<std::thread> waiters;
    for (auto &result : results)
        waiters.emplace_back([&] { result = acquire_sem(sem); });
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(delete_sem(sem), kOk);
    for (auto &w : waiters)
        w.join();
    for (auto &result : results)
        EXPECT_EQ(result, kBadSemId) << "a waiter learns that its semaphore is gone";
    EXPECT_EQ(acquire_sem(sem), kBadSemId) << "a deleted id stays dead";
    EXPECT_EQ(release_sem(sem), kBadSemId);
    EXPECT_EQ(delete_sem(sem), kBadSemId);
}

TEST(OsSemaphore, IdsArePositiveAndDistinct) {
    std::vector<sem_id> sems;
    for (int i = 0; i < 10; ++i) {
        sem_id sem = create_sem(1, nullptr);
        ASSERT_GT(sem, 0);
        for (sem_id other : sems)
            EXPECT_NE(sem, other);
        sems.push_back(sem);
    }
    ASSERT_EQ(acquire_sem(sems[0]), kOk);
    int32_t count = -1;
    EXPECT_EQ(get_sem_count(sems[1], &count), kOk);
    EXPECT_EQ(count, 1) << "semaphores do not share their counts";
    for (sem_id sem : sems)
        EXPECT_EQ(delete_sem(sem), kOk);
}

// The record found once is the semaphore its id names: either way of calling moves the same
// count and wakes the same waiters, and both learn of its deletion.
TEST(OsSemaphore, ARecordFoundOnceActsAsItsId) {
    for (sem_id bad : {0, -1, INT32_MAX})
        EXPECT_EQ(find_sem(bad), nullptr) << bad;
    EXPECT_EQ(acquire_sem(static_cast<sem_record *>(nullptr)), kBadSemId);
    EXPECT_EQ(release_sem(static_cast<sem_record *>(nullptr)), kBadSemId);

    sem_id sem = create_sem(1, "os-test");
    ASSERT_GT(sem, 0);
    sem_record *record = find_sem(sem);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(find_sem(sem), record);
    sem_id other = create_sem(1, "os-test");
    ASSERT_GT(other, 0);
    EXPECT_NE(find_sem(other), record);

    ASSERT_EQ(acquire_sem(record), kOk);
    int32_t count = -1;
    EXPECT_EQ(get_sem_count(sem, &count), kOk);
    EXPECT_EQ(count, 0) << "taken through the record, gone from the id's count";
    Event passed;
    std::thread waiter([&] {
        EXPECT_EQ(acquire_sem(sem), kOk);
        passed.Set();
    });
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(passed.IsSet()) << "the id's acquire waits for the record's release";
    EXPECT_EQ(release_sem(record), kOk);
    waiter.join();
    EXPECT_EQ(release_sem(sem), kOk);
    EXPECT_EQ(get_sem_count(sem, &count), kOk);
    EXPECT_EQ(count, 1);

    ASSERT_EQ(acquire_sem(record), kOk);
    std::atomic<status_t> asleep{1};
    std::thread sleeper([&] { asleep = acquire_sem(record); });
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(delete_sem(sem), kOk);
    sleeper.join();
    EXPECT_EQ(asleep, kBadSemId) << "a waiter on the record learns that it is gone";
    EXPECT_EQ(acquire_sem(record), kBadSemId);
    EXPECT_EQ(release_sem(record), kBadSemId);
    EXPECT_EQ(delete_sem(other), kOk);
}

TEST(OsSemaphore, BadArgumentsAreRefused) {
    EXPECT_EQ(create_sem(-1, "os-test"), kBadValue) << "no negative counts";
    for (sem_id bad : {0, -1, INT32_MAX}) {
        SCOPED_TRACE(bad);
        int32_t count = 0;
        EXPECT_EQ(acquire_sem(bad), kBadSemId);
        EXPECT_EQ(release_sem(bad), kBadSemId);
        EXPECT_EQ(delete_sem(bad), kBadSemId);
        EXPECT_EQ(get_sem_count(bad, &count), kBadSemId);
    }
    sem_id sem = create_sem(INT32_MAX, "os-test");
    ASSERT_GT(sem, 0);
    EXPECT_EQ(release_sem(sem), kBadValue) << "the count never wraps";
    EXPECT_EQ(get_sem_count(sem, nullptr), kBadValue);
    EXPECT_EQ(delete_sem(sem), kOk);
}

} // namespace
