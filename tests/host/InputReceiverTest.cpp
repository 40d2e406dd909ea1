//===- tests/host/InputReceiverTest.cpp - Keys and world codes into requests ---===//
// Handlers are called straight on the test's thread, except where the hub's road is the point.
//===----------------------------------------------------------------------===//
#include "HostFixture.h"

#include <chrono>
#include <thread>

#include "kiv/host/InputReceiver.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/persist/GIntAttrib.h"

namespace {

using namespace std::chrono_literals;

// Stands for a transmission without a key. The keys in the table run from -208 to 304, so none of
// them can be taken for it.
constexpr long kNoKey = -1000000;

// Puts the key in the map under "CHDN" as a 32-bit integer, so 304 and -208 arrive whole and not
// cut to a byte. With kNoKey the map gets no attribute at all, which is what InputWithoutKey and
// the world rows send.
GTransmission Make(uint32_t type, uint32_t code, long key = kNoKey) {
    GTransmission t(type, code);
    if (key != kNoKey) {
        GIntAttrib chdn;
        chdn.id = Id2Int("CHDN");
        chdn.value = int32_t(key);
        t.data.AddAttrib(chdn);
    }
    return t;
}

// The defaults are the state expected when a transmission changes nothing, so a row with {}
// demands that every flag stays down and the index stays 1.
struct Flags {
    bool quit = false, change = false, end = false, option = false, optionChanged = false;
    uint32_t index = 1;
    bool operator==(const Flags &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Flags &f) {
    return os << "quit=" << f.quit << " change=" << f.change << " end=" << f.end
              << " option=" << f.option << " optionChanged=" << f.optionChanged
              << " index=" << f.index;
}

// The values must stand in the order of the members of Flags: two bools swapped here would still
// compile. Each is loaded on its own, so the result is one consistent state only while no other
// thread is changing the receiver.
Flags Read(InputReceiver &r) {
    return {r.quitRequested.load(), r.modeChangeRequested.load(), r.endModeRequested.load(),
            r.modeOption.load(),    r.modeOptionChanged.load(),   r.modeIndex.load()};
}

// One row: how many screen modes to offer, what to send, the exact text expected on stdout and the
// flags expected afterwards.
struct ReceiverCase {
    const char *name;
    int modes;
    uint32_t type, code;
    long key;
    std::string out;
    Flags flags;
};

// GoogleTest prints a parameter through this, so a failing row shows its name.
void PrintTo(const ReceiverCase &c, std::ostream *os) {
    *os << c.name;
}

// The text expected for mode i. For i = 1 that is number 1, MonitorID -2, width 640 + 160 = 800
// and height 480 + 120 = 600.
std::string Listing(int i) {
    std::string n = std::to_string(i);
    return "ScreenMode number:" + n + "\nDeviceID: " + n + "\nMonitorID: -" +
           std::to_string(i + 1) + "\nName: mode" + n +
           "\nWidth: " + std::to_string(640 + 160 * i) +
           "\nHeight: " + std::to_string(480 + 120 * i) +
           "\nColor Depth: 32\nZ Depth: 24\nAccum Depth: 16\nStencil Depth: 8\n\n\n";
}

class Receiver : public HostFixture, public testing::WithParamInterface<ReceiverCase> {};

TEST_P(Receiver, HandlesTransmission) {
    const ReceiverCase &c = GetParam();
    // Must come before StartWith and the receiver, so the count is in place by the time the screen
    // can look for it.
    setenv("KIV_TEST_SCREEN_MODES", std::to_string(c.modes).c_str(), 1);
    StartWith();
    InputReceiver r;
    ASSERT_FALSE(r.screen.IsFatal());
    // A new receiver already asks for a mode change, to index 1.
    EXPECT_EQ(Read(r), (Flags{false, true, false, false, false, 1})) << "initial flags";
    r.modeChangeRequested.store(false); // so a raised request shows
    GTransmission t = Make(c.type, c.code, c.key);
    // Capture begins after construction, so only what the handler prints is compared.
    testing::internal::CaptureStdout();
    EXPECT_EQ(r.ThreadListen(t), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(Read(r), c.flags);
    EXPECT_EQ(gTransmitter.TransmissionCount(), 0u) << "only q stores";
}

// Starts from the defaults, so a row names only the flags that differ.
Flags With(void (*set)(Flags &)) {
    Flags f;
    set(f);
    return f;
}

// Digit rows expect the index to be the whole key minus '0' (48): '3' is 51 and gives 3, 304 gives
// 256. The index is kept even when refused, but the change flag rises only if it is below the
// number of modes, so 3 passes with four modes and fails with three. Row names become test names
// and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Keys, Receiver,
    testing::Values(
        ReceiverCase{"EndMode", 2, 2, 1, 'e', "", With([](Flags &f) { f.end = true; })},
        ReceiverCase{"OptionOn", 2, 2, 1, 'f', "",
                     With([](Flags &f) { f.option = f.optionChanged = true; })},
        ReceiverCase{"OptionOff", 2, 2, 1, 'w', "", With([](Flags &f) { f.optionChanged = true; })},
        ReceiverCase{"ListTwo", 2, 2, 1, 'l', "Listing modes.\n" + Listing(0) + Listing(1), {}},
        ReceiverCase{"ListNone", 0, 2, 1, 'l', "Listing modes.\n", {}},
        ReceiverCase{"ThreeOfFour", 4, 2, 1, '3', "Creating screen.\n",
                     With([](Flags &f) { f.change = true, f.index = 3; })},
        ReceiverCase{"ThreeOfThree", 3, 2, 1, '3', "Creating screen.\nNot a supported mode\n",
                     With([](Flags &f) { f.index = 3; })},
        ReceiverCase{"ZeroOfNone", 0, 2, 1, '0', "Creating screen.\nNot a supported mode\n",
                     With([](Flags &f) { f.index = 0; })},
        ReceiverCase{"Key304OfTwo", 2, 2, 1, 304, "Creating screen.\nNot a supported mode\n",
                     With([](Flags &f) { f.index = 256; })},
        ReceiverCase{"Key304Of257", 257, 2, 1, 304, "Creating screen.\n",
                     With([](Flags &f) { f.change = true, f.index = 256; })},
        // Low byte '0' of a negative key: the index wraps and is refused.
        ReceiverCase{"NegativeDigitKey", 2, 2, 1, -208, "Creating screen.\nNot a supported mode\n",
                     With([](Flags &f) { f.index = uint32_t(-256); })},
        ReceiverCase{"OtherKey", 2, 2, 1, 'a', "", {}},
        ReceiverCase{"InputCodeZero", 2, 2, 0, 'e', "", {}},
        ReceiverCase{"InputWithoutKey", 2, 2, 1, kNoKey, "", {}},
        ReceiverCase{"Console", 2, 1, 0, 'e', "", {}},
        ReceiverCase{"UnknownType", 2, 7, 1, 'e', "", {}},
        ReceiverCase{"WorldTwo", 2, 0, 2, kNoKey, "", With([](Flags &f) { f.quit = true; })},
        ReceiverCase{"WorldThree", 2, 0, 3, kNoKey, "", With([](Flags &f) { f.quit = true; })},
        ReceiverCase{"WorldZero", 2, 0, 0, kNoKey, "", {}},
        ReceiverCase{"WorldOne", 2, 0, 1, kNoKey, "", {}},
        ReceiverCase{"WorldFour", 2, 0, 4, kNoKey, "", {}}),
    [](const testing::TestParamInfo<ReceiverCase> &p) { return std::string(p.param.name); });

using ReceiverRoad = HostFixture;

TEST_F(ReceiverRoad, ViewKeyCallsTheScreenAtOnce) {
    StartWith();
    InputReceiver r;
    GTransmission v = Make(2, 1, 'v');
    // Handled on this thread, so the log is complete when the call returns.
    r.ThreadListen(v);
    EXPECT_EQ(Log().back(), "screen EnableOption 1");
}

// q stores a quit; only its delivery, one Send later, raises the flag.
TEST_F(ReceiverRoad, QuitKeyEndsOneDeliveryLater) {
    StartWith();
    InputReceiver r;
    gTransmitter.AddReceiver(r);
    GTransmission q = Make(2, 1, 'q');
    gTransmitter.Store(q);
    // Delivers the key and empties the store, so a count of 1 afterwards can only be the quit.
    gTransmitter.Send(true);
    // One deadline covers both waits, so a stall fails the test instead of hanging it.
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (gTransmitter.TransmissionCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(gTransmitter.TransmissionCount(), 1u) << "the receiver's thread stored the quit";
    // Only this thread calls Send, so the stored quit cannot have been delivered yet.
    EXPECT_FALSE(r.quitRequested.load());
    gTransmitter.Send(true);
    while (!r.quitRequested.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(r.quitRequested.load());
    EXPECT_TRUE(gTransmitter.RemoveReceiver(r));
}

TEST_F(ReceiverRoad, RequestsWakeTheIdleWait) {
    StartWith();
    InputReceiver r;
    uint64_t seen = 0;
    // The change request a new receiver starts with does not count as a raised one, so this wait
    // runs out.
    EXPECT_FALSE(r.WaitForRequest(seen, 1ms)) << "nothing raised yet";
    // The key may be handled before or after the wait below begins; either order must end it.
    std::thread keys([&] {
        GTransmission e = Make(2, 1, 'e');
        r.ThreadListen(e);
    });
    EXPECT_TRUE(r.WaitForRequest(seen, 60s));
    keys.join();
    // The successful wait moved seen past the request, so the same one does not end a second wait.
    EXPECT_FALSE(r.WaitForRequest(seen, 1ms)) << "that request was seen";
    // A listing or a refused mode raises nothing for the driver.
    GTransmission l = Make(2, 1, 'l'), nine = Make(2, 1, '9');
    // Keeps the handlers' text out of the test output; it is not compared here.
    testing::internal::CaptureStdout();
    r.ThreadListen(l);
    r.ThreadListen(nine);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(r.WaitForRequest(seen, 1ms));
}

} // namespace
