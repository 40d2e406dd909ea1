//===- tests/messaging/StressTest.cpp - The hub and threaded receivers under load ===//
// Threads times iterations, then the totals: nothing lost, nothing twice, each producer's
// order kept. Sized for the thread checker; the limits only turn a stall into a failure.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kiv/messaging/GThreadedReceiver.h"
#include "kiv/messaging/GTransmitter.h"

namespace {

constexpr auto kStall = std::chrono::seconds(120);

// Yields rather than sleeps: the waits are many and short.
template <class Done> bool WaitFor(Done done) {
    auto until = std::chrono::steady_clock::now() + kStall;
    for (unsigned long turn = 0; !done(); ++turn) {
        if (turn % 1024 == 0 && std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Expects from each source the codes 0, 1, 2, ... in turn; the type names the source.
class SequenceChecker : public GThreadedReceiver {
public:
    explicit SequenceChecker(unsigned long sources) : next(sources, 0) {}
    ~SequenceChecker() override { EndThread(); }

    long ThreadListen(GTransmission &t) override {
        if (t.type >= next.size() || t.code != next[t.type])
            ++faults; // out of order, twice, or after a loss
        else
            ++next[t.type];
        handled.fetch_add(1, std::memory_order_release);
        return 0;
    }

    // Only the receiver's thread writes these; read them once handled says it is done.
    std::vector<unsigned long> next;
    unsigned long faults = 0;
    std::atomic<unsigned long> handled{0};
};

TEST(HubStress, EightProducersOneSenderTwoThreadedReceivers) {
    const unsigned long kProducers = 8, kEach = 100000;
    GTransmitter hub;
    SequenceChecker first(kProducers), second(kProducers);
    hub.AddReceiver(first);
    hub.AddReceiver(second);

    std::atomic<unsigned long> producing{kProducers};
    std::atomic<bool> start{false};
    std::vector<std::thread> producers;
    for (unsigned long p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            while (!start.load())
                std::this_thread::yield();
            GTransmission t(p, 0);
            for (unsigned long i = 0; i < kEach; ++i) {
                t.code = uint32_t(i);
                hub.Store(t);
            }
            producing.fetch_sub(1);
        });
    unsigned long sends = 0;
    std::thread sender([&] {
        // One more Send after the last producer ends delivers what it stored last.
        bool last = false;
        while (!last) {
            last = producing.load() == 0;
            if (hub.Send(false) || last) {
                hub.Send(true);
                ++sends;
            } else {
                std::this_thread::yield();
            }
        }
    });
    start = true;
    for (std::thread &t : producers)
        t.join();
    sender.join();

    const unsigned long total = kProducers * kEach;
    EXPECT_EQ(hub.TransmissionCount(), 0u) << "the final Send(true) left something behind";
    for (SequenceChecker *r : {&first, &second}) {
        ASSERT_TRUE(WaitFor([&] { return r->handled.load(std::memory_order_acquire) >= total; }))
            << "a threaded receiver stalled at " << r->handled.load() << " of " << total;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(r->handled.load(std::memory_order_acquire), total) << "something came twice";
        EXPECT_EQ(r->faults, 0u) << "transmissions out of a producer's order";
        for (unsigned long p = 0; p < kProducers; ++p)
            EXPECT_EQ(r->next[p], kEach) << "producer " << p << " lost transmissions";
    }
    EXPECT_GT(sends, 1u) << "delivery ran alongside the producers";
}

TEST(ReceiverStress, AMillionHandOffsWithoutAStall) {
    const unsigned long kCount = 1000000;
    SequenceChecker r(1);
    GTransmission t(0, 0);
    unsigned long waits = 0;
    for (unsigned long i = 0; i < kCount; ++i) {
        t.code = uint32_t(i);
        r.Listen(t);
        // Now and then let the thread run dry, so the next Listen has to wake it from its
        // sleep, or reach it between its emptiness test and its sleep.
        if ((i * 2654435761u) % 1024 < 8) {
            ++waits;
            ASSERT_TRUE(WaitFor([&] { return r.handled.load(std::memory_order_acquire) == i + 1; }))
                << "stalled after " << r.handled.load() << " of " << i + 1;
        }
    }
    ASSERT_TRUE(WaitFor([&] { return r.handled.load(std::memory_order_acquire) == kCount; }))
        << "stalled after " << r.handled.load() << " of " << kCount;
    EXPECT_EQ(r.faults, 0u);
    EXPECT_EQ(r.next[0], kCount);
    EXPECT_GT(waits, 1000u);
}

} // namespace
