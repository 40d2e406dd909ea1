//===- tests/messaging/LockWordTest.cpp - Several locks in one word -===//
// The hub's and the threaded receivers' locks: each bit excludes its own holders and no one
// else's, a thread taking two bits holds both at once, and a give wakes whoever sleeps.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "kiv/messaging/GThreadedReceiver.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/messaging/LockWord.h"

namespace {

template <class Done> void WaitUntil(Done done) {
    while (!done())
        std::this_thread::yield();
}

// Threads taking the first bit, the second, or both, many times over. Inside, each bit's
// holder checks it is alone and bumps a plain counter, which the thread checker would flag
// if two holders of one bit ever overlapped.
TEST(LockWord, EachBitExcludesItsOwnHoldersOnly) {
    const int kEach = 20000;
    const uint32_t kinds[] = {1, 2, 1 | 2, 1, 2, 1 | 2};
    LockWord locks;
    std::atomic<bool> inside[3] = {};
    long counts[3] = {};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (uint32_t bits : kinds)
        threads.emplace_back([&, bits] {
            for (int i = 0; i < kEach; ++i) {
                LockWord::Hold hold(locks, bits);
                for (uint32_t b = 1; b <= 2; ++b)
                    if (bits & b) {
                        if (inside[b].exchange(true))
                            overlaps.fetch_add(1);
                        ++counts[b];
                    }
                for (uint32_t b = 1; b <= 2; ++b)
                    if (bits & b)
                        inside[b].store(false);
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counts[1], 4L * kEach);
    EXPECT_EQ(counts[2], 4L * kEach);
    EXPECT_FALSE(locks.Taken(1 | 2));
    EXPECT_EQ(locks.Sleepers(), 0u);
}

// A sleeper for one bit is woken by the give of that bit; one waiting for another bit that is
// still held sleeps on through it, and gets its bit when that one is given.
TEST(LockWord, AGiveWakesItsSleepersAndOnlyTheirBitsGoToThem) {
    LockWord locks;
    locks.Take(1 | 2);
    std::atomic<bool> gotFirst{false}, gotSecond{false};
    std::thread first([&] {
        locks.Take(1);
        gotFirst = true;
        locks.Give(1);
    });
    std::thread second([&] {
        locks.Take(2);
        gotSecond = true;
        locks.Give(2);
    });
    WaitUntil([&] { return locks.Sleepers() == 2; });
    locks.Give(1);
    first.join();
    EXPECT_TRUE(gotFirst.load());
    EXPECT_FALSE(gotSecond.load()) << "the second bit is still held";
    EXPECT_TRUE(locks.Taken(2));
    locks.Give(2);
    second.join();
    EXPECT_TRUE(gotSecond.load());
    EXPECT_EQ(locks.Sleepers(), 0u);
    EXPECT_FALSE(locks.Taken(1 | 2));
}

// A hub may go as soon as a Send(true) has taken what another thread stored: the Store's give
// of the hub's lock must not touch the hub after it. Many times over, so the address checker
// sees a late touch if there is one.
TEST(LockWord, AHubGoesAsSoonAsASendTookAnotherThreadsStore) {
    for (int round = 0; round < 300; ++round) {
        auto hub = std::make_unique<GTransmitter>();
        GTransmission t(0, uint32_t(round));
        std::thread storer([&] { hub->Store(t); });
        WaitUntil([&] { return hub->Send(false); });
        hub->Send(true);
        hub.reset();
        storer.join();
    }
}

// Counts each source's codes, which must come 0, 1, 2, ... in turn, and that no two Listens
// overlap: Send(true) and Transmit deliver under the same receiver lock.
class OrderReceiver : public GReceiver {
public:
    explicit OrderReceiver(unsigned long sources) : next(sources, 0) {}
    long Listen(GTransmission &t) override {
        if (inside.exchange(true))
            overlaps.fetch_add(1);
        if (t.type < next.size()) {
            if (t.code != next[t.type])
                ++faults;
            else
                ++next[t.type];
        } else {
            ++transmitted; // the Transmit thread's, in no order with the stored ones
        }
        inside.store(false);
        return 0;
    }
    using GReceiver::Listen;
    std::vector<unsigned long> next;
    unsigned long faults = 0, transmitted = 0;
    std::atomic<bool> inside{false};
    std::atomic<int> overlaps{0};
};

class Quiet : public GReceiver {
public:
    long Listen(GTransmission &) override { return 0; }
    using GReceiver::Listen;
};

// Every lock of the hub in use at once: storers, a sender, a thread transmitting at once and
// one adding and removing a receiver. Nothing is lost or reordered, and deliveries never
// overlap.
TEST(HubThreads, StoresSendsTransmitsAndReceiverChangesTogether) {
    const unsigned long kStorers = 4, kEach = 5000;
    GTransmitter hub;
    OrderReceiver order(kStorers);
    hub.AddReceiver(order);
    std::atomic<unsigned long> storing{kStorers};
    std::vector<std::thread> threads;
    for (unsigned long s = 0; s < kStorers; ++s)
        threads.emplace_back([&, s] {
            GTransmission t(s, 0);
            for (unsigned long i = 0; i < kEach; ++i) {
                t.code = uint32_t(i);
                hub.Store(t);
            }
            storing.fetch_sub(1);
        });
    threads.emplace_back([&] {
        bool last = false;
        while (!last) {
            last = storing.load() == 0;
            hub.Send(true);
        }
    });
    threads.emplace_back([&] {
        GTransmission t(kStorers, 0);
        while (storing.load() != 0)
            hub.Transmit(t);
    });
    threads.emplace_back([&] {
        while (storing.load() != 0) {
            Quiet q;
            hub.AddReceiver(q);
            EXPECT_TRUE(hub.RemoveReceiver(q));
        }
    });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(order.overlaps.load(), 0);
    EXPECT_EQ(order.faults, 0u);
    for (unsigned long s = 0; s < kStorers; ++s)
        EXPECT_EQ(order.next[s], kEach) << "storer " << s;
    EXPECT_EQ(hub.TransmissionCount(), 0u);
}

// A threaded receiver taken off the hub, ended and destroyed while others keep storing and
// sending: what it handled is each storer's first codes in order, and nothing touches it after.
class Handled : public GThreadedReceiver {
public:
    explicit Handled(unsigned long sources) : next(sources, 0) {}
    ~Handled() override { EndThread(); }
    void End() { EndThread(); }
    long ThreadListen(GTransmission &t) override {
        if (t.type >= next.size() || t.code != next[t.type])
            ++faults;
        else
            ++next[t.type];
        handled.fetch_add(1);
        return 0;
    }
    std::vector<unsigned long> next;
    unsigned long faults = 0;
    std::atomic<unsigned long> handled{0};
};

TEST(HubThreads, AThreadedReceiverEndsWhileOthersSend) {
    const unsigned long kStorers = 3;
    for (int round = 0; round < 20; ++round) {
        GTransmitter hub;
        auto leaving = std::make_unique<Handled>(kStorers);
        hub.AddReceiver(*leaving);
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (unsigned long s = 0; s < kStorers; ++s)
            threads.emplace_back([&, s] {
                GTransmission t(s, 0);
                for (uint32_t i = 0; !stop.load(); ++i) {
                    t.code = i;
                    hub.Store(t);
                }
            });
        threads.emplace_back([&] {
            while (!stop.load())
                hub.Send(true);
        });
        WaitUntil([&] { return leaving->handled.load() > 50; });
        ASSERT_TRUE(hub.RemoveReceiver(*leaving));
        // Its thread ends with what it has, while the others go on; then its counts are its
        // own thread's last word.
        leaving->End();
        EXPECT_EQ(leaving->faults, 0u) << "round " << round;
        unsigned long sum = 0;
        for (unsigned long n : leaving->next)
            sum += n;
        EXPECT_EQ(sum, leaving->handled.load()) << "round " << round;
        leaving.reset();
        stop = true;
        for (std::thread &t : threads)
            t.join();
    }
}

} // namespace
