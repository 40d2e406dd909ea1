//===- tests/messaging/HubLogTest.cpp - What the hub and receivers keep arrives whole ===//
// Stored and queued transmissions are kept as bytes and rebuilt at delivery, so these check
// the bytes themselves: maps of many sizes (across the log's growth and the map's blocks),
// a map damaged through its buffer pointer, and order when records of different lengths
// arrive from several threads at once.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MessagingTestSupport.h"
#include "kiv/messaging/GThreadedReceiver.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/persist/GStringAttrib.h"
#include "kiv/persist/GVoidAttrib.h"

namespace {

using messaging_test::ValueOf;

// A transmission whose map holds "VALU" = value and a text of length bytes.
GTransmission Sized(uint32_t type, uint32_t code, uint32_t value, size_t length) {
    GTransmission t = messaging_test::WithValue(type, code, value);
    std::string text(length, char('a' + value % 26));
    GStringAttrib s;
    s.id = Id2Int("TEXT");
    s.value = reinterpret_cast<unsigned char *>(text.data());
    EXPECT_TRUE(t.data.AddAttrib(s));
    return t;
}

std::string Bytes(GTransmission &t) {
    return std::string(reinterpret_cast<const char *>(t.data.GetBuffer()), t.data.GetBufferSize());
}

// What a delivery should look like: kind, code and the map's bytes.
std::string Picture(GTransmission &t) {
    return std::to_string(t.type) + "." + std::to_string(t.code) + ":" + Bytes(t);
}

class Pictures : public GReceiver {
public:
    long Listen(GTransmission &t) override {
        values.push_back(ValueOf(t));
        seen.push_back(Picture(t));
        return 0;
    }
    using GReceiver::Listen;
    std::vector<std::string> seen;
    std::vector<long> values; // "VALU" as a search finds it
};

class ThreadedPictures : public GThreadedReceiver {
public:
    ~ThreadedPictures() override { EndThread(); }
    long ThreadListen(GTransmission &t) override {
        {
            std::lock_guard<std::mutex> hold(lock);
            values.push_back(ValueOf(t));
            seen.push_back(Picture(t));
        }
        handled.fetch_add(1, std::memory_order_release);
        return 0;
    }
    bool WaitFor(unsigned long n) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (handled.load(std::memory_order_acquire) < n)
            if (std::chrono::steady_clock::now() > until)
                return false;
            else
                std::this_thread::yield();
        return true;
    }
    std::mutex lock;
    std::vector<std::string> seen;
    std::vector<long> values;
    std::atomic<unsigned long> handled{0};
};

// Text lengths around every edge a record could fall on: empty, word sizes, the map's
// 256-byte blocks, the log's first 1024 bytes and its doublings, and far beyond.
const size_t kLengths[] = {0,    1,    2,    3,    4,    5,    7,    8,    200,  215,
                           216,  217,  255,  256,  257,  511,  512,  990,  1000, 1023,
                           1024, 1025, 2047, 2048, 2049, 4095, 4096, 4097, 9000, 70000};

// Stores maps of every length in two rounds (the second reuses a log grown by the first) and
// compares what each receiver got with each map's bytes and value. The bytes are read through
// the map itself, which hands its buffer out, or through a copy, which leaves the stored map
// known sound, so it is rebuilt without a second check.
void EverySizeArrivesWhole(bool readThroughCopy) {
    GTransmitter hub;
    Pictures plain;
    ThreadedPictures threaded;
    hub.AddReceiver(plain);
    hub.AddReceiver(threaded);
    std::vector<std::string> expected;
    std::vector<long> values;
    for (int round = 0; round < 2; ++round) {
        uint32_t value = 0;
        for (size_t length : kLengths) {
            GTransmission t = Sized(uint32_t(round), uint32_t(length), value, length);
            GTransmission copy(t);
            expected.push_back(Picture(readThroughCopy ? copy : t));
            values.push_back(long(value++));
            hub.Store(t);
        }
        EXPECT_EQ(hub.TransmissionCount(), std::size(kLengths));
        hub.Send(true);
    }
    EXPECT_EQ(plain.seen, expected);
    EXPECT_EQ(plain.values, values) << "a search finds each map's value";
    ASSERT_TRUE(threaded.WaitFor(expected.size()));
    std::lock_guard<std::mutex> hold(threaded.lock);
    EXPECT_EQ(threaded.seen, expected);
    EXPECT_EQ(threaded.values, values);
}

TEST(HubLog, MapsOfEverySizeArriveByteForByteInOrder) {
    EverySizeArrivesWhole(false);
}

TEST(HubLog, MapsStoredWhileKnownSoundArriveByteForByteAndReadable) {
    EverySizeArrivesWhole(true);
}

// A map written over through its buffer pointer: its copy has always been an empty map, and
// so is what the hub and a receiver deliver; the transmissions around it arrive whole.
TEST(HubLog, ADamagedMapArrivesEmptyAndHurtsNoNeighbour) {
    GTransmission before = Sized(2, 1, 1, 40), after = Sized(2, 1, 3, 300);
    GTransmission damaged = Sized(2, 7, 2, 100);
    uint32_t many = 100000;
    std::memcpy(damaged.data.GetBuffer() + 4, &many, 4); // a record count the bytes cannot hold
    GTransmission copy(damaged);
    ASSERT_EQ(copy.data.GetNumAttributes(), 0u) << "a copy of damaged bytes is empty";
    const std::string empty = "2.7:" + Bytes(copy);

    GTransmitter hub;
    Pictures plain;
    ThreadedPictures threaded;
    hub.AddReceiver(plain);
    hub.AddReceiver(threaded);
    hub.Store(before);
    hub.Store(damaged);
    hub.Store(after);
    hub.Send(true);
    const std::vector<std::string> expected = {Picture(before), empty, Picture(after)};
    EXPECT_EQ(plain.seen, expected);
    ASSERT_TRUE(threaded.WaitFor(3));
    {
        std::lock_guard<std::mutex> hold(threaded.lock);
        EXPECT_EQ(threaded.seen, expected);
    }
    // Handed straight to a threaded receiver, too.
    ThreadedPictures direct;
    direct.Listen(before);
    direct.Listen(damaged);
    direct.Listen(after);
    ASSERT_TRUE(direct.WaitFor(3));
    std::lock_guard<std::mutex> hold(direct.lock);
    EXPECT_EQ(direct.seen, expected);
}

// A text's closing zero written over through the value pointer a search handed out: the map
// is no longer known sound, so what the hub and a receiver kept is checked again and arrives
// empty, as a copy of it does. Its neighbours, never handed out, arrive whole.
TEST(HubLog, AMapWrittenThroughAValuePointerArrivesEmpty) {
    GTransmission before = Sized(2, 1, 1, 40), after = Sized(2, 1, 3, 300);
    GTransmission damaged = Sized(2, 7, 2, 100);
    GVoidAttrib text;
    ASSERT_TRUE(damaged.data.FindAttrib(&text, Id2Int("TEXT"), SearchById));
    ASSERT_EQ(static_cast<unsigned long>(text.elementSize) * text.count, 101u);
    text.data[100] = 'x';
    GTransmission copy(damaged);
    ASSERT_EQ(copy.data.GetNumAttributes(), 0u) << "a copy of damaged bytes is empty";
    GTransmission shownBefore(before), shownAfter(after);
    const std::vector<std::string> expected = {Picture(shownBefore), "2.7:" + Bytes(copy),
                                               Picture(shownAfter)};

    GTransmitter hub;
    Pictures plain;
    ThreadedPictures threaded;
    hub.AddReceiver(plain);
    hub.AddReceiver(threaded);
    ThreadedPictures direct;
    for (GTransmission *t : {&before, &damaged, &after}) {
        hub.Store(*t);
        direct.Listen(*t);
    }
    hub.Send(true);
    EXPECT_EQ(plain.seen, expected);
    for (ThreadedPictures *r : {&threaded, &direct}) {
        ASSERT_TRUE(r->WaitFor(3));
        std::lock_guard<std::mutex> hold(r->lock);
        EXPECT_EQ(r->seen, expected);
    }
}

// Producers store records of different lengths at once; each producer's transmissions reach
// the threaded receiver in its order, each with its own bytes.
class OrderChecker : public GThreadedReceiver {
public:
    explicit OrderChecker(unsigned long producers) : next(producers, 0) {}
    ~OrderChecker() override { EndThread(); }
    long ThreadListen(GTransmission &t) override {
        GTransmission want =
            Sized(t.type, t.code, uint32_t(next.size() > t.type ? next[t.type] : 0), t.code % 97);
        if (t.type >= next.size() || t.code != next[t.type] || Bytes(t) != Bytes(want) ||
            ValueOf(t) != long(t.code))
            ++faults;
        else
            ++next[t.type];
        handled.fetch_add(1, std::memory_order_release);
        return 0;
    }
    std::vector<uint32_t> next;
    unsigned long faults = 0;
    std::atomic<unsigned long> handled{0};
};

TEST(HubLog, RecordsOfManyLengthsKeepEachProducersOrderAcrossThreads) {
    const unsigned long kProducers = 4, kEach = 3000;
    GTransmitter hub;
    OrderChecker checker(kProducers);
    hub.AddReceiver(checker);
    std::atomic<unsigned long> producing{kProducers};
    std::vector<std::thread> producers;
    for (unsigned long p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (uint32_t i = 0; i < kEach; ++i) {
                GTransmission t = Sized(uint32_t(p), i, i, i % 97);
                hub.Store(t);
            }
            producing.fetch_sub(1);
        });
    bool last = false;
    while (!last) {
        last = producing.load() == 0;
        hub.Send(true);
        std::this_thread::yield();
    }
    for (std::thread &t : producers)
        t.join();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (checker.handled.load(std::memory_order_acquire) < kProducers * kEach &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_EQ(checker.handled.load(std::memory_order_acquire), kProducers * kEach);
    EXPECT_EQ(checker.faults, 0u);
    for (unsigned long p = 0; p < kProducers; ++p)
        EXPECT_EQ(checker.next[p], kEach) << "producer " << p;
}

// The idle driver's wait: something stored, or a Wake after the mark was read, ends it, also
// when it came before the wait began; with neither it runs to its limit.
TEST(HubWait, AStoreOrAWakeEndsTheWait) {
    GTransmitter hub;
    uint64_t mark = hub.StoreMark();
    EXPECT_FALSE(hub.WaitForStore(mark, 1)) << "nothing arrived";
    GTransmission t(0, 0);
    hub.Store(t);
    EXPECT_TRUE(hub.WaitForStore(mark, 60000)) << "the Store came before the wait: not lost";
    hub.Send(true);
    EXPECT_FALSE(hub.WaitForStore(mark, 1)) << "what was stored is delivered: nothing new";
    hub.Wake();
    EXPECT_TRUE(hub.WaitForStore(mark, 60000)) << "a Wake since the mark was read";
    mark = hub.StoreMark();
    EXPECT_FALSE(hub.WaitForStore(mark, 1));
    for (bool wake : {false, true}) {
        mark = hub.StoreMark();
        std::atomic<bool> woke{false};
        std::thread waiter([&] { woke = hub.WaitForStore(mark, 60000); });
        if (wake)
            hub.Wake();
        else
            hub.Store(t);
        waiter.join();
        EXPECT_TRUE(woke) << (wake ? "a Wake" : "a Store") << " from another thread ends it";
        hub.Send(true);
    }
}

} // namespace
