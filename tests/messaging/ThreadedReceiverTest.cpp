//===- tests/messaging/ThreadedReceiverTest.cpp - Handling on the receiver's own thread ===//
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MessagingTestSupport.h"
#include "kiv/messaging/GThreadedReceiver.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/platform/os/Thread.h"
#include "tests/support/Waiting.h"

namespace {

using messaging_test::Log;
using messaging_test::RecordingReceiver;
using messaging_test::ValueOf;
using messaging_test::WithValue;
using ostest::Event;
using ostest::Eventually;
using ostest::kSettle;

// Records each code it handles; can hold ThreadListen at a gate.
class GatedReceiver : public GThreadedReceiver {
public:
    // The thread is ended here while the mutex, the condition variables and the vectors that
    // ThreadListen uses still exist.
    ~GatedReceiver() override { EndThread(); }

    long ThreadListen(GTransmission &t) override {
        handlerThread = os::current_thread();
        {
            // The wait on opened gives up the lock while the handler is held at the gate, so the
            // test's thread can still call Open, Entered and Codes.
            std::unique_lock<std::mutex> hold(lock);
            codes.push_back(t.code);
            values.push_back(ValueOf(t));
            entered.notify_all();
            opened.wait(hold, [&] { return !gated; });
        }
        // This is counted after the gate, whereas codes grows before it. A handler held at the
        // gate therefore shows as one code with handled still 0.
        ++handled;
        return 0;
    }

    void Close() {
        std::lock_guard<std::mutex> hold(lock);
        gated = true;
    }
    void Open() {
        std::lock_guard<std::mutex> hold(lock);
        gated = false;
        opened.notify_all();
    }
    // Waits until ThreadListen has taken `count` transmissions in all.
    bool Entered(size_t count) {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate looks at the number of codes, so an entry made before this call counts too
        // and no notification can be missed. The answer is false if the count is not reached
        // within kPatience.
        return entered.wait_for(hold, ostest::kPatience, [&] { return codes.size() >= count; });
    }
    std::vector<unsigned long> Codes() {
        std::lock_guard<std::mutex> hold(lock);
        return codes;
    }
    void End() { EndThread(); }

    std::atomic<int> handled{0};
    std::atomic<os::ThreadHandle> handlerThread{0};
    // Tests read this without the lock, once handled has reached the expected count; the atomic
    // increment after the push makes the earlier writes visible to them.
    std::vector<long> values;

private:
    std::mutex lock;
    std::condition_variable entered, opened;
    bool gated = false;
    std::vector<unsigned long> codes;
};

void ListenTo(GReceiver &r, unsigned long code) {
    // The value is ten times the code, so code 3 carries 30 and a mixed-up attribute map would
    // show. The transmission is a local that is gone when this function returns, so the receiver
    // must work from its own copy.
    GTransmission t = WithValue(2, code, uint32_t(code * 10));
    r.Listen(t);
}

TEST(ThreadedReceiver, HandlesOnItsOwnThreadAFreshCopy) {
    GatedReceiver r;
    {
        GTransmission t = WithValue(2, 1, 42);
        EXPECT_EQ(r.Listen(t), 0);
    } // gone before the thread may have looked at it
    ASSERT_TRUE(Eventually([&] { return r.handled == 1; }));
    EXPECT_EQ(r.values, std::vector<long>{42}) << "the queued copy carries the attributes";
    EXPECT_NE(r.handlerThread, os::current_thread());
    EXPECT_EQ(r.handlerThread, os::thread_named("ZizedUDiraro"));
}

TEST(ThreadedReceiver, HandlesInArrivalOrderWhatArrivesWhileBusy) {
    GatedReceiver r;
    // The gate is closed before the first Listen, so 1 is held inside ThreadListen while 2, 3 and
    // 4 queue up behind it.
    r.Close();
    ListenTo(r, 1);
    ASSERT_TRUE(r.Entered(1));
    // "2" then "e" arriving together must not be handled as "e" then "2".
    for (unsigned long code : {2ul, 3ul, 4ul})
        ListenTo(r, code);
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(r.handled, 0);
    // The gate stays open afterwards, so this one call lets all four transmissions through.
    r.Open();
    ASSERT_TRUE(Eventually([&] { return r.handled == 4; }))
        << "what was queued during ThreadListen is handled without another Listen";
    EXPECT_EQ(r.Codes(), (std::vector<unsigned long>{1, 2, 3, 4}));
    EXPECT_EQ(r.values, (std::vector<long>{10, 20, 30, 40}));
}

TEST(ThreadedReceiver, KeepsOrderOverManyTransmissionsAndWakeUps) {
    GatedReceiver r;
    const unsigned long n = 20000;
    for (unsigned long i = 0; i < n; ++i) {
        ListenTo(r, i);
        // This holds for i = 0, 97, 194 and so on up to 19982, 207 times in all. Each time the
        // queue is drained before the next Listen.
        if (i % 97 == 0) { // now and then let it drain and fall asleep
            ASSERT_TRUE(Eventually([&] { return static_cast<unsigned long>(r.handled) == i + 1; }));
        }
    }
    ASSERT_TRUE(Eventually([&] { return static_cast<unsigned long>(r.handled) == n; }));
    // One copy is taken for the whole loop, because each call to Codes locks and copies the full
    // vector.
    std::vector<unsigned long> codes = r.Codes();
    for (unsigned long i = 0; i < n; ++i)
        ASSERT_EQ(codes[i], i);
}

TEST(ThreadedReceiver, EndsCleanlyWhenItsThreadNeverRan) {
    auto *r = new GatedReceiver;
    delete r;
    // A base receiver, with no members of a derived class to protect.
    auto *plain = new GThreadedReceiver;
    delete plain;
}

TEST(ThreadedReceiver, EndsCleanlyWhenAsleep) {
    auto *r = new GatedReceiver;
    ListenTo(*r, 1);
    ASSERT_TRUE(Eventually([&] { return r->handled == 1; }));
    std::this_thread::sleep_for(kSettle); // back asleep
    delete r;
}

TEST(ThreadedReceiver, EndWaitsForTheRunningHandlerAndDropsTheRest) {
    GatedReceiver r;
    r.Close();
    ListenTo(r, 1);
    ASSERT_TRUE(r.Entered(1));
    ListenTo(r, 2);
    ListenTo(r, 3);

    Event ended;
    // End blocks until the handler returns, and the handler waits for Open. Calling End on the
    // test's own thread would never get as far as opening the gate.
    std::thread ender([&] {
        r.End();
        ended.Set();
    });
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(ended.IsSet()) << "ending waits for the ThreadListen under way";
    r.Open();
    EXPECT_TRUE(ended.Wait());
    ender.join();
    // Only transmission 1 had entered ThreadListen; 2 and 3 were still queued when the end began,
    // so they are dropped.
    EXPECT_EQ(r.handled, 1) << "after the end, queued transmissions are not handled";
    EXPECT_EQ(r.Codes(), std::vector<unsigned long>{1});

    ListenTo(r, 4); // a late Listen neither wakes nor starts anything
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(r.handled, 1);
    r.End(); // a second end is harmless, and so is the destructor's
}

TEST(ThreadedReceiver, DestroyingWhileBusyFinishesTheHandlerFirst) {
    auto *r = new GatedReceiver;
    r->Close();
    ListenTo(*r, 1);
    ASSERT_TRUE(r->Entered(1));
    // Codes 2 to 49 make the 48 transmissions that are still queued behind the held one.
    for (unsigned long code = 2; code < 50; ++code)
        ListenTo(*r, code);
    // The opening has to come from another thread because the delete below blocks this one. The
    // delete cannot finish before Open has let the handler go, so r still exists when Open is
    // called.
    std::thread opener([r] {
        std::this_thread::sleep_for(kSettle);
        r->Open();
    });
    delete r; // must wait for the opener, and free the 48 still queued
    opener.join();
}

// ThreadListen may store into the hub: it holds none of the hub's locks.
TEST(ThreadedReceiver, ThreadListenMayStoreIntoTheHub) {
    class Replier : public GThreadedReceiver {
    public:
        explicit Replier(GTransmitter &to) : hub(to) {}
        ~Replier() override { EndThread(); }
        long ThreadListen(GTransmission &t) override {
            GTransmission reply = WithValue(0, 3, uint32_t(ValueOf(t) + 1));
            hub.Store(reply);
            // The count goes up after Store has returned, so once the test sees replies at 1 the
            // reply is already in the hub and TransmissionCount can be checked directly.
            ++replies;
            return 0;
        }
        GTransmitter &hub;
        std::atomic<int> replies{0};
    };
    GTransmitter hub;
    Log log;
    // The hub is declared before the replier and so is destroyed after it; the replier's thread
    // may store into the hub until its destructor has ended it.
    Replier replier(hub);
    RecordingReceiver recorder(log, "R");
    hub.AddReceiver(replier);
    hub.AddReceiver(recorder);

    GTransmission key = WithValue(2, 1, 7);
    hub.Store(key);
    EXPECT_TRUE(hub.Send(true));
    ASSERT_TRUE(Eventually([&] { return replier.replies == 1; }));
    EXPECT_EQ(hub.TransmissionCount(), 1u);
    // Without this the second Send would hand the reply back to the replier, which would answer 8
    // with 9 and store yet another transmission.
    hub.RemoveReceiver(replier);
    hub.Send(true);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"R:2.1=7", "R:0.3=8"}));
}

} // namespace
