//===- tests/messaging/TransmitterTest.cpp - Transmissions and the hub ------===//
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "MessagingTestSupport.h"
#include "kiv/messaging/GTransmitter.h"
#include "tests/support/Waiting.h"

namespace {

using messaging_test::Log;
using messaging_test::RecordingReceiver;
using messaging_test::ValueOf;
using messaging_test::WithValue;
using Lines = std::vector<std::string>;

TEST(Transmission, EqualityLooksAtKindAndCodeOnly) {
    GTransmission quit(0, 3);
    GTransmission quitWithData = WithValue(0, 3, 99);
    GTransmission other(2, 3);
    GTransmission otherCode(0, 2);
    // Called by name: the operator takes a non-const operand, so C++20's reversed candidate
    // would make `quit == other` ambiguous.
    EXPECT_TRUE(quit.operator==(quitWithData)) << "the maps are not compared";
    EXPECT_FALSE(quit.operator==(other));
    EXPECT_FALSE(quit.operator==(otherCode));
}

TEST(Transmission, CopiesAreIndependent) {
    GTransmission source = WithValue(2, 1, 10);

    GTransmission copy(source);
    // It starts with a different type and code, so the checks below fail if the assignment leaves
    // either one untouched.
    GTransmission assigned(7, 7);
    assigned = source;
    // The loop goes through pointers so that the change to 55 lands in the two objects themselves;
    // the self-assignment check further down relies on it.
    for (GTransmission *t : {&copy, &assigned}) {
        EXPECT_EQ(t->type, 2u);
        EXPECT_EQ(t->code, 1u);
        EXPECT_EQ(ValueOf(*t), 10) << "the copy carries the attributes";
        GUIntAttrib changed;
        changed.id = Id2Int("VALU");
        changed.value = 55;
        EXPECT_TRUE(t->data.ReplaceAttrib(changed));
        EXPECT_EQ(ValueOf(*t), 55);
    }
    EXPECT_EQ(ValueOf(source), 10) << "changing a copy leaves the source alone";

    assigned = *&assigned; // through a pointer, as the compiler would refuse the plain form
    // The loop above left 55 in this map. An assignment that emptied its own map before copying
    // from it would make ValueOf answer -1.
    EXPECT_EQ(ValueOf(assigned), 55) << "assigning to itself keeps the map";
}

class Hub : public testing::Test {
protected:
    GTransmitter hub;
    // The log must be declared before the two receivers, since they hold a reference to it. The
    // hub comes first and is destroyed last, so its destructor must not call receivers that are
    // still registered.
    Log log;
    RecordingReceiver a{log, "A"};
    RecordingReceiver b{log, "B"};
};

TEST_F(Hub, DeliversInStorageOrderToReceiversInRegistrationOrder) {
    hub.AddReceiver(a);
    hub.AddReceiver(b);
    GTransmission t1 = WithValue(2, 1, 101);
    GTransmission t2 = WithValue(0, 3, 102);
    hub.Store(t1);
    hub.Store(t2);
    EXPECT_EQ(hub.TransmissionCount(), 2u);
    EXPECT_TRUE(log.Lines().empty()) << "Store only keeps";

    EXPECT_TRUE(hub.Send(true));
    // Each transmission goes to all the receivers before the next one is taken: both lines for 2.1
    // come before those for 0.3.
    EXPECT_EQ(log.Lines(), (Lines{"A:2.1=101", "B:2.1=101", "A:0.3=102", "B:0.3=102"}));
    EXPECT_EQ(hub.TransmissionCount(), 0u) << "delivered transmissions are forgotten";

    EXPECT_TRUE(hub.Send(true)) << "an empty hub still answers true";
    EXPECT_EQ(log.Lines().size(), 4u) << "and delivers nothing again";
}

TEST_F(Hub, StoredTransmissionIsACopy) {
    hub.AddReceiver(a);
    GTransmission t = WithValue(2, 1, 5);
    hub.Store(t);
    GUIntAttrib later;
    later.id = Id2Int("VALU");
    later.value = 6;
    t.data.ReplaceAttrib(later);
    // The attribute and the code are both changed after Store. A hub that kept a reference would
    // log 2.9=6, and one that shared just the map 2.1=6.
    t.code = 9;
    hub.Send(true);
    EXPECT_EQ(log.Lines(), (Lines{"A:2.1=5"})) << "what was stored is what is delivered";
}

TEST_F(Hub, SendFalseOnlyTellsWhetherAnythingIsStored) {
    hub.AddReceiver(a);
    EXPECT_FALSE(hub.Send(false));
    GTransmission t(2, 1);
    hub.Store(t);
    EXPECT_TRUE(hub.Send(false));
    EXPECT_TRUE(log.Lines().empty()) << "Send(false) delivers nothing";
    EXPECT_EQ(hub.TransmissionCount(), 1u);
    EXPECT_TRUE(hub.Send(true));
    // Delivery emptied the hub, so the query answers false again, although Send(true) itself
    // answers true on an empty hub.
    EXPECT_FALSE(hub.Send(false));
}

TEST_F(Hub, SendTrueWithNothingStoredCallsNoReceiver) {
    hub.AddReceiver(a);
    EXPECT_TRUE(hub.Send(true));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Hub, TransmitDeliversAtOnceAndStoresNothing) {
    hub.AddReceiver(a);
    hub.AddReceiver(b);
    GTransmission kept = WithValue(1, 0, 1);
    hub.Store(kept);
    GTransmission now = WithValue(2, 1, 2);
    hub.Transmit(now);
    EXPECT_EQ(log.Lines(), (Lines{"A:2.1=2", "B:2.1=2"}));
    EXPECT_EQ(hub.TransmissionCount(), 1u) << "the stored one waits for Send(true)";
}

TEST_F(Hub, ReceiverAddedTwiceIsRemovedOneEntryAtATime) {
    hub.AddReceiver(a);
    hub.AddReceiver(b);
    hub.AddReceiver(a);
    struct Step {
        bool removeResult; // of the RemoveReceiver(a) before delivering; ignored on step 0
        Lines delivered;
    };
    // The entries start as A, B, A, and step 0 delivers without removing anything. The removals
    // then leave B, A, then B, and the last one fails and changes nothing. The values are -1
    // because the transmissions carry no "VALU".
    const Step steps[] = {
        {true, {"A:2.1=-1", "B:2.1=-1", "A:2.1=-1"}},
        {true, {"B:2.1=-1", "A:2.1=-1"}}, // the first entry is emptied; B keeps its place
        {true, {"B:2.1=-1"}},
        {false, {"B:2.1=-1"}}, // nothing left to remove
    };
    // The log keeps growing across the steps, so seen marks where the current step's lines begin.
    // It becomes 3, 5, 6 and 7 as the steps go by.
    size_t seen = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (i > 0) {
            EXPECT_EQ(hub.RemoveReceiver(a), steps[i].removeResult) << "removal " << i;
        }
        GTransmission t(2, 1);
        hub.Transmit(t);
        Lines all = log.Lines();
        EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end()),
                  steps[i].delivered)
            << "step " << i;
        seen = all.size();
    }
}

TEST_F(Hub, RemovingAReceiverNeverAddedFails) {
    hub.AddReceiver(a);
    // The refused removal must also leave the other entry alone, which the delivery to A below
    // confirms.
    EXPECT_FALSE(hub.RemoveReceiver(b));
    GTransmission t(2, 1);
    hub.Transmit(t);
    EXPECT_EQ(log.Lines(), (Lines{"A:2.1=-1"}));
}

TEST_F(Hub, ReceiversAddedAfterRemovalsComeAfterTheEmptiedEntries) {
    hub.AddReceiver(a);
    EXPECT_TRUE(hub.RemoveReceiver(a));
    hub.AddReceiver(b);
    hub.AddReceiver(a);
    GTransmission t(0, 2);
    hub.Transmit(t);
    EXPECT_EQ(log.Lines(), (Lines{"B:0.2=-1", "A:0.2=-1"}));
}

TEST_F(Hub, ManyStoresSpanSeveralBlocksAndKeepTheirOrder) {
    hub.AddReceiver(a);
    const uint32_t n = 2000; // the 4096-byte blocks hold far fewer transmissions
    for (uint32_t i = 0; i < n; ++i) {
        // Code and value both follow from i, so i = 5 must be logged as "A:3.5=15". A swapped
        // order or a map from another transmission would both show.
        GTransmission t = WithValue(3, i, i * 3);
        hub.Store(t);
    }
    EXPECT_EQ(hub.TransmissionCount(), n);
    hub.Send(true);
    Lines lines = log.Lines();
    // This has to be an ASSERT, because the loop below indexes lines up to n and must not run on a
    // shorter log.
    ASSERT_EQ(lines.size(), n);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(lines[i], "A:3." + std::to_string(i) + "=" + std::to_string(i * 3));
}

// Overriding Transmit changes what Send(true) delivers.
TEST_F(Hub, SendTrueDeliversThroughTheVirtualTransmit) {
    class EvenOnly : public GTransmitter {
    public:
        // The base call is qualified, since a plain Transmit would call this override again
        // without end. Of the codes 0 to 3, 0 and 2 get through.
        void Transmit(GTransmission &t) override {
            if (t.code % 2 == 0)
                GTransmitter::Transmit(t);
        }
    } evenHub;
    evenHub.AddReceiver(a);
    for (unsigned long code = 0; code < 4; ++code) {
        GTransmission t(2, code);
        evenHub.Store(t);
    }
    evenHub.Send(true);
    EXPECT_EQ(log.Lines(), (Lines{"A:2.0=-1", "A:2.2=-1"}));
}

// While Send(true) delivers, another thread's Store waits and lands in the next delivery.
TEST_F(Hub, StoreDuringSendTrueLandsInTheNextDelivery) {
    class StartsAStore : public GReceiver {
    public:
        StartsAStore(GTransmitter &to, Log &into) : hub(to), log(into) {}
        long Listen(GTransmission &t) override {
            log.Add("S:" + std::to_string(t.code));
            if (t.code == 1) {
                // The Store runs on a thread of its own and is not joined inside Listen: it waits
                // for the delivery to end, and the delivery could not end while Listen waited for
                // it.
                storer = std::thread([this] {
                    GTransmission late(2, 99);
                    storing = true;
                    hub.Store(late);
                    stored = true;
                });
                // Give the other thread time to reach the lock Send(true) holds.
                ostest::Eventually([this] { return storing.load(); });
                std::this_thread::sleep_for(ostest::kSettle);
                // If stored is still false after the pause, the Store was held back. This flag can
                // be a plain bool because it is written on the delivering thread, which is the
                // test's own; the two atomics are shared with the storer.
                storeWaited = !stored;
            }
            return 0;
        }
        using GReceiver::Listen;
        GTransmitter &hub;
        Log &log;
        std::thread storer;
        std::atomic<bool> storing{false}, stored{false};
        bool storeWaited = false;
    } starter(hub, log);

    hub.AddReceiver(starter);
    // Code 1 occurs once, so one thread is started. Assigning a new thread to storer while the
    // first is still joinable would terminate the program.
    GTransmission t1(2, 1), t2(2, 2);
    hub.Store(t1);
    hub.Store(t2);
    hub.Send(true);
    starter.storer.join();
    EXPECT_TRUE(starter.storeWaited) << "the Store must wait while Send(true) delivers";
    // The delivery went on to its second transmission without picking up 99, although that Store
    // was already waiting.
    EXPECT_EQ(log.Lines(), (Lines{"S:1", "S:2"}));
    EXPECT_EQ(hub.TransmissionCount(), 1u) << "the late transmission is kept, not lost";
    hub.Send(true);
    EXPECT_EQ(log.Lines(), (Lines{"S:1", "S:2", "S:99"}));
}

// Once RemoveReceiver has returned, the receiver hears nothing more and may go, also when
// the removal comes from another thread in the middle of a delivery.
TEST_F(Hub, AReceiverRemovedDuringADeliveryHearsNothingOnceTheRemovalReturns) {
    class Watched : public GReceiver {
    public:
        long Listen(GTransmission &) override {
            if (removed.load())
                ++late;
            ++heard;
            return 0;
        }
        using GReceiver::Listen;
        // This flag is set from the remover's thread and so is atomic. The two counters are
        // touched on the delivering thread, which is also the one that reads them, so they can be
        // plain.
        std::atomic<bool> removed{false};
        int late = 0, heard = 0;
    } watched;
    class Remover : public GReceiver {
    public:
        Remover(GTransmitter &from, GReceiver &removed) : hub(from), gone(removed) {}
        long Listen(GTransmission &t) override {
            if (t.code == 1) {
                remover = std::thread([this] {
                    started = true;
                    // The order matters: removed is set after RemoveReceiver has returned, so a
                    // Listen that finds it set has arrived too late and counts in late.
                    removedIt = hub.RemoveReceiver(gone);
                    // The cast is valid because the receiver passed to the constructor below is
                    // the Watched object.
                    static_cast<Watched &>(gone).removed = true;
                });
                // Let the removal reach the lock the delivery holds.
                ostest::Eventually([this] { return started.load(); });
                std::this_thread::sleep_for(ostest::kSettle);
            }
            return 0;
        }
        using GReceiver::Listen;
        GTransmitter &hub;
        GReceiver &gone;
        std::thread remover;
        std::atomic<bool> started{false};
        bool removedIt = false;
    } remover(hub, watched);

    // The remover is registered first, so with code 1 it starts the removal before the watched
    // receiver has heard anything.
    hub.AddReceiver(remover);
    hub.AddReceiver(watched);
    for (unsigned long code = 1; code <= 3; ++code) {
        GTransmission t(2, code);
        hub.Store(t);
    }
    hub.Send(true);
    // The join has to wait until Send is over, since the removal may need the lock that the
    // delivery holds. After it, removedIt can be read without being atomic.
    remover.remover.join();
    EXPECT_TRUE(remover.removedIt);
    EXPECT_EQ(watched.late, 0) << "a delivery reached the receiver after its removal returned";
    // How many of the three transmissions were heard depends on when the removal got its turn, so
    // the test does not fix a number; it compares the count before and after further deliveries.
    int heard = watched.heard;
    GTransmission t(2, 4);
    hub.Store(t);
    hub.Send(true);
    // Store kept a copy, so the same transmission can be sent again directly; this covers both
    // ways of delivery.
    hub.Transmit(t);
    EXPECT_EQ(watched.heard, heard) << "a removed receiver hears nothing";
}

TEST(HubLifetime, DestroyingAHubWithStoredTransmissionsReleasesThem) {
    // The sanitizer builds see a leak here if the stored maps are not destroyed.
    auto *hub = new GTransmitter;
    // Each transmission carries an attribute, so each stored copy has a map with content that the
    // hub's destructor must release. Nothing is sent before the delete, so all 300 are still
    // there.
    for (uint32_t i = 0; i < 300; ++i) {
        GTransmission t = WithValue(2, 1, i);
        hub->Store(t);
    }
    EXPECT_EQ(hub->TransmissionCount(), 300u);
    delete hub;
}

} // namespace
