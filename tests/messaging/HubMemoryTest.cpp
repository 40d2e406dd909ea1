//===- tests/messaging/HubMemoryTest.cpp - A million transmissions leave memory flat ===//
// Counts the blocks alive through operator new, which every map takes for its buffer and key
// list: a transmission dropped without its destructor leaves at least two behind.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "MessagingTestSupport.h"
#include "kiv/messaging/GThreadedReceiver.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/persist/GArrayAttrib.h"
#include "tests/support/AddressLimit.h"

namespace {
std::atomic<long> gLiveBlocks{0};
} // namespace

void *operator new(std::size_t size) {
    void *p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    return p;
}
void operator delete(void *p) noexcept {
    if (p)
        gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    operator delete(p);
}
// The array and no-throw forms too, so every block that comes from here goes back here.
void *operator new[](std::size_t size) {
    return operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    void *p = std::malloc(size ? size : 1);
    if (p)
        gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    return p;
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept {
    return operator new(size, tag);
}
void operator delete[](void *p) noexcept {
    operator delete(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

using messaging_test::WithValue;

class Counter : public GReceiver {
public:
    long Listen(GTransmission &) override { return ++count, 0; }
    using GReceiver::Listen;
    long count = 0;
};

class ThreadedCounter : public GThreadedReceiver {
public:
    ~ThreadedCounter() override { EndThread(); }
    long ThreadListen(GTransmission &) override { return ++count, 0; }
    std::atomic<long> count{0};
};

// Runs rounds of perRound Store calls and one Send(true); gives the blocks alive after the
// first few rounds, which bring the arrays to their working size, or -1 if drain failed.
template <class Drain> long RunRounds(GTransmitter &hub, long rounds, long perRound, Drain drain) {
    long before = -1;
    for (long round = 0; round < rounds; ++round) {
        if (round == 16)
            before = gLiveBlocks.load();
        for (long i = 0; i < perRound; ++i) {
            GTransmission t = WithValue(2, 1, uint32_t(i));
            hub.Store(t);
        }
        hub.Send(true);
        if (round % 16 == 15 && !drain((round + 1) * perRound))
            return -1;
    }
    return before;
}

// Generous: only a stall should run out of it.
bool Eventually(const std::function<bool()> &done, int seconds = 60) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

const long kFlat = 64; // blocks that may stay behind: none per transmission

TEST(HubMemory, AMillionTransmissionsThroughTheHubLeaveMemoryFlat) {
    GTransmitter hub;
    Counter plain;
    hub.AddReceiver(plain);
    long before = RunRounds(hub, 10000, 100, [](long) { return true; });
    EXPECT_EQ(plain.count, 1000000);
    EXPECT_LT(gLiveBlocks.load() - before, kFlat) << "blocks left alive by a million transmissions";
}

TEST(HubMemory, TransmissionsHandledByAThreadedReceiverLeaveMemoryFlat) {
    GTransmitter hub;
    ThreadedCounter threaded;
    hub.AddReceiver(threaded);
    // Waiting now and then keeps the queue short, so what is counted is what stays behind.
    auto drained = [&](long sent) {
        return Eventually([&] { return threaded.count.load() == sent; });
    };
    long before = RunRounds(hub, 2000, 100, drained);
    ASSERT_GE(before, 0) << "the threaded receiver stalled";
    ASSERT_TRUE(drained(200000));
    // The last batch is destroyed just after it is handled.
    Eventually([&] { return gLiveBlocks.load() - before < kFlat; }, 5);
    EXPECT_LT(gLiveBlocks.load() - before, kFlat)
        << "blocks left alive by the handled transmissions";
}

// The values handled, in order.
class ThreadedValues : public GThreadedReceiver {
public:
    ~ThreadedValues() override { EndThread(); }
    long ThreadListen(GTransmission &t) override {
        std::lock_guard<std::mutex> hold(lock);
        values.push_back(messaging_test::ValueOf(t));
        return 0;
    }
    std::vector<long> Values() {
        std::lock_guard<std::mutex> hold(lock);
        return values;
    }

private:
    std::mutex lock;
    std::vector<long> values;
};

// Out of memory, a Store keeps nothing and a threaded receiver queues nothing, without
// throwing into the caller: only that transmission is lost, and once memory is back
// everything goes as before.
TEST(HubMemory, WithoutMemoryOnlyTheTransmissionBeingKeptIsLost) {
    KIV_SKIP_UNDER_SANITIZER();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        GTransmitter hub;
        Counter plain;
        ThreadedValues threaded;
        hub.AddReceiver(plain);
        hub.AddReceiver(threaded);
        GTransmission first = WithValue(2, 1, 1);
        hub.Store(first);
        hub.Send(true); // the threaded receiver's thread runs from here on
        if (!Eventually([&] { return threaded.Values().size() == 1; }))
            _exit(10);
        // Larger than any log holds yet, so keeping it needs a block.
        std::vector<unsigned char> bytes(16ul << 10, 7);
        GArrayAttrib payload(bytes.data(), 1, bytes.size(), true);
        payload.id = Id2Int("BIG ");
        GTransmission big(2, 1);
        if (!big.data.AddAttrib(payload))
            _exit(11);
        if (!LimitAddressSpaceTo(8ul << 20))
            _exit(12);
        Hoard hoard;
        hoard.TakeAll();
        hub.Store(big);
        if (hub.TransmissionCount() != 0 || hub.Send(false))
            _exit(13);
        hub.Transmit(big); // the plain receiver hears it; the threaded one has no room for it
        hoard.Release();
        GTransmission last = WithValue(2, 1, 3);
        hub.Store(last);
        if (hub.TransmissionCount() != 1 || !hub.Send(true))
            _exit(14);
        if (plain.count != 3 || !Eventually([&] { return threaded.Values().size() >= 2; }))
            _exit(15);
        _exit(threaded.Values() == std::vector<long>{1, 3} ? 0 : 16);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 first delivery, 11 map, 12 limit, 13 kept without memory, 14 store after, "
           "15 deliveries after, 16 a lost one arrived";
}

} // namespace
