//===- tests/host/DriverTest.cpp - The driver in the test's own process ---------===//
#include "HostFixture.h"

#include <thread>

#include "kiv/host/KivMain.h"
#include "kiv/messaging/GReceiver.h"
#include "kiv/messaging/GTransmitter.h"

namespace {

class Probe : public GReceiver {
public:
    using GReceiver::Listen;
    long Listen(GTransmission &) override { return ++heard; }
    long heard = 0;
};

using Driver = HostFixture;

// The driver's receiver dies with KivMain: a transmission sent afterwards must find it gone
// from the hub, not call into it.
TEST_F(Driver, LeavesNoReceiverOnTheHub) {
    setenv("KIV_TEST_KEYS", "~100;q", 1);
    StartWith();
    bool result = false;
    // A thread of its own, so the receiver's storage is gone for good once it has ended.
    std::thread driver([&] { result = KivMain(); });
    driver.join();
    unsetenv("KIV_TEST_KEYS");
    ASSERT_TRUE(result);
    EXPECT_EQ(Log().back(), "screen destroyed");

    Probe probe;
    gTransmitter.AddReceiver(probe);
    GTransmission quit(eWorldTransmission, eWorldQuit);
    gTransmitter.Transmit(quit);
    gTransmitter.Store(quit);
    gTransmitter.Send(true);
    EXPECT_EQ(probe.heard, 2);
    EXPECT_TRUE(gTransmitter.RemoveReceiver(probe));
}

TEST_F(Driver, MissingComponentReturnsFalse) {
    MakeRepository({});
    StartCore();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(KivMain());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[iTimer::iTimer]\nCould not load component!\n"), std::string::npos) << out;
}

} // namespace
