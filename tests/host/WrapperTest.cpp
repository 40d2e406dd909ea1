//===- tests/host/WrapperTest.cpp - Loading, attaching and releasing components ---===//
#include "HostFixture.h"

#include "kiv/host/iInput.h"
#include "kiv/host/iScreen.h"
#include "kiv/host/iTimer.h"

namespace {

using Wrapper = HostFixture;

const char *const kNotListed =
    "GCore::LoadRegisteredComponent: GComponent not found in GRepository.\n"
    "GCore::LoadFactory - LoadRegisteredComponent failed.\n"
    "GCore::LoadComponent - LoadFactory failed.\n";

// Builds W with no entry for its class: the core tells why, the wrapper keeps the located text.
template <class W, class... Args> void ExpectMissing(const char *text, Args... args) {
    testing::internal::CaptureStdout();
    W wrapper(args...);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kNotListed) << text;
    EXPECT_TRUE(wrapper.IsFatal());
    EXPECT_STREQ(wrapper.GetString().c_str(), text);
    EXPECT_EQ(wrapper.GetCode(), 0u);
    EXPECT_EQ(wrapper.GetGComponent(), nullptr);
}

TEST_F(Wrapper, MissingComponentGivesTheLocatedFatalText) {
    MakeRepository({});
    StartCore();
    ExpectMissing<iTimer>("[iTimer::iTimer]\nCould not load component!");
    ExpectMissing<iInput>("[iInput::Initialization]\nCould not load component!");
    ExpectMissing<iScreen>("[iScreen::Initialization]\nCould not load component!",
                           GId_InputReceiverScreen);
    EXPECT_TRUE(Log().empty()) << "nothing was attached";
}

TEST_F(Wrapper, LoadedScreenAttachesOnceWithItsIdAndIsReleasedOnce) {
    StartWith();
    const GId id = {{1, 2, 3, 0xfedcba98}};
    {
        iScreen screen(id);
        ASSERT_FALSE(screen.IsFatal());
        ASSERT_NE(screen.GetGComponent(), nullptr);
        EXPECT_EQ(screen.operator->(), screen.GetGComponent());
        EXPECT_EQ(Log(),
                  std::vector<std::string>{
                      "screen Attach hub=global sink=yes id=00000001-00000002-00000003-fedcba98"});
    }
    EXPECT_EQ(Log().back(), "screen destroyed");
    EXPECT_EQ(Log().size(), 2u);
}

TEST_F(Wrapper, TimerAndInputAttachToTheHub) {
    StartWith();
    {
        iTimer timer;
        iInput input;
        EXPECT_FALSE(timer.IsFatal());
        EXPECT_FALSE(input.IsFatal());
    }
    EXPECT_EQ(Log(), (std::vector<std::string>{"timer Attach hub=global",
                                               "input Attach hub=global sink=yes",
                                               "input destroyed", "timer destroyed"}));
}

// The screen writes a fatal error into its sink when it refuses; the wrapper still holds the
// reference its load gave and must give it back.
TEST_F(Wrapper, ReleasesEvenWhenTheComponentMadeItFatal) {
    setenv("KIV_TEST_SCREEN_FAIL", "Clear", 1);
    StartWith();
    {
        iScreen screen(GId_InputReceiverScreen);
        ASSERT_FALSE(screen.IsFatal());
        EXPECT_FALSE(screen->Clear());
        EXPECT_TRUE(screen.IsFatal());
        EXPECT_STREQ(screen.GetString().c_str(), "Clear refused");
    }
    EXPECT_EQ(Log().back(), "screen destroyed");
}

// A factory that claims success and hands out nothing leaves a failed wrapper, not a null
// interface to call.
TEST_F(Wrapper, SuccessWithoutAnObjectIsAFailedLoad) {
    StartWith("script_screen_no_object");
    iScreen screen(GId_InputReceiverScreen);
    EXPECT_TRUE(screen.IsFatal());
    EXPECT_STREQ(screen.GetString().c_str(),
                 "[iScreen::Initialization]\nCould not load component!");
    EXPECT_EQ(screen.GetGComponent(), nullptr);
    EXPECT_TRUE(Log().empty());
}

} // namespace
