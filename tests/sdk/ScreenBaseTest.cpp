//===- tests/sdk/ScreenBaseTest.cpp - What a screen on GScreenBase answers the host ---===//
// Each operation is called through gciScreen, by its place in the table, as the host calls it.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include <kiv/kiv.h>

namespace {

// Nothing overridden but the modes; the rest is the base's.
class PlainScreen : public GScreenBase {
public:
    explicit PlainScreen(GBaseInterface *innerObject, unsigned rate = 0)
        : GScreenBase(innerObject, rate) {
        AddMode("small", 320, 240);
        AddMode("deep", 640, 480, 24).zDepth = 16;
    }
    // What the base kept, for the test to read.
    using GScreenBase::Caller;
    using GScreenBase::EndRun;
    using GScreenBase::Fail;
    using GScreenBase::Guarded;
    using GScreenBase::Hub;
    using GScreenBase::Mode;
    using GScreenBase::ModeOptionOn;
    using GScreenBase::Name;
    using GScreenBase::OptionEnabled;
    using GScreenBase::SetFrameRate;
    using GScreenBase::Sink;
};

// A component the way the factory builds one: the counting object owns the screen.
struct Made {
    GCountingInterface *inner = new GCountingInterface(IID_IGScreen);
    PlainScreen *screen;
    explicit Made(unsigned rate = 0) : screen(new PlainScreen(inner, rate)) {}
    ~Made() { inner->Release(); }
    gciScreen &host() { return *screen; }
};

TEST(ScreenBase, EveryOperationTheHostCallsHasAnAnswer) {
    Made m;
    gciScreen &s = m.host();
    struct Case {
        const char *what;
        bool (*call)(gciScreen &);
        bool answer;
    } cases[] = {
        {"ResetMode", [](gciScreen &x) { return x.ResetMode(); }, true},
        {"InitMode", [](gciScreen &x) { return x.InitMode(); }, true},
        {"BeginFrame", [](gciScreen &x) { return x.BeginFrame(); }, true},
        {"Clear", [](gciScreen &x) { return x.Clear(); }, true},
        {"DrawFrame", [](gciScreen &x) { return x.DrawFrame(); }, true},
        {"SwapBuffers", [](gciScreen &x) { return x.SwapBuffers(); }, true},
        {"EnableOption", [](gciScreen &x) { return x.EnableOption(true); }, true},
        {"SetModeOption", [](gciScreen &x) { return x.SetModeOption(true); }, true},
        {"SetName", [](gciScreen &x) { return x.SetName(GString("Ri3D")); }, true},
        {"SetMode", [](gciScreen &x) { return x.SetMode(ScreenMode()); }, true},
        // The places the host never calls keep their answer.
        {"Reserved1", [](gciScreen &x) { return x.Reserved1(); }, false},
        {"Reserved2", [](gciScreen &x) { return x.Reserved2(); }, false},
        {"Reserved3", [](gciScreen &x) { return x.Reserved3(); }, false},
        {"Reserved4", [](gciScreen &x) { return x.Reserved4(); }, false},
        {"Reserved5", [](gciScreen &x) { return x.Reserved5(); }, false},
    };
    GError sink;
    ASSERT_TRUE(s.Attach(&gTransmitter, &sink, GId_InputReceiverScreen));
    for (const Case &c : cases)
        EXPECT_EQ(c.call(s), c.answer) << c.what;
    EXPECT_FALSE(sink.IsFatal()) << "no default fails";
}

TEST(ScreenBase, KeepsWhatTheHostHandsOver) {
    Made m;
    gciScreen &s = m.host();
    GError sink;
    GTransmitter hub;
    s.Attach(&hub, &sink, GId_InputReceiverScreen);
    EXPECT_EQ(m.screen->Hub(), &hub);
    EXPECT_EQ(m.screen->Sink(), &sink);
    EXPECT_EQ(m.screen->Caller(), GId_InputReceiverScreen);

    Gtl::GrowableArray<ScreenMode> *modes = s.GetModes();
    ASSERT_NE(modes, nullptr);
    ASSERT_EQ(modes->NumMembers(), 2u) << "both modes, so the host's own start of mode 1 works";
    EXPECT_EQ(s.GetModes(), modes) << "the same list every time";
    const ScreenMode &deep = (*modes)[1];
    EXPECT_STREQ(deep.name.c_str(), "deep");
    EXPECT_EQ(deep.width, 640);
    EXPECT_EQ(deep.height, 480);
    EXPECT_EQ(deep.colorDepth, 24);
    EXPECT_EQ(deep.zDepth, 16);
    EXPECT_EQ((*modes)[0].colorDepth, 32) << "the usual colour depth";

    // The host hands over a copy and may drop its own at once.
    {
        ScreenMode copy((*modes)[1]);
        s.SetMode(copy);
    }
    EXPECT_STREQ(m.screen->Mode().name.c_str(), "deep");
    EXPECT_EQ(m.screen->Mode().zDepth, 16);

    EXPECT_FALSE(m.screen->OptionEnabled());
    EXPECT_FALSE(m.screen->ModeOptionOn());
    s.EnableOption(true);
    s.SetModeOption(true);
    EXPECT_TRUE(m.screen->OptionEnabled());
    EXPECT_TRUE(m.screen->ModeOptionOn());
    s.SetModeOption(false);
    EXPECT_FALSE(m.screen->ModeOptionOn());
    s.SetName(GString("Ri3D"));
    EXPECT_STREQ(m.screen->Name().c_str(), "Ri3D");
}

TEST(ScreenBase, FailuresReachTheSinkTheHostPrints) {
    Made m;
    GError sink;
    EXPECT_FALSE(m.screen->Fail("before Attach")) << "no sink yet: only the answer";
    m.host().Attach(&gTransmitter, &sink, GId_InputReceiverScreen);
    EXPECT_FALSE(m.screen->Fail("no display"));
    EXPECT_TRUE(sink.IsFatal());
    EXPECT_STREQ(sink.GetString().c_str(), "no display");

    struct Case {
        const char *what;
        bool (*call)(PlainScreen &);
        bool answer;
        const char *text; // in the sink afterwards
    } cases[] = {
        {"a call that answers", [](PlainScreen &p) { return p.Guarded([] { return true; }); }, true,
         "unchanged"},
        {"a standard exception",
         [](PlainScreen &p) {
             return p.Guarded([]() -> bool { throw std::runtime_error("out of textures"); });
         },
         false, "out of textures"},
        {"anything else thrown",
         [](PlainScreen &p) { return p.Guarded([]() -> bool { throw 42; }); }, false,
         "unknown exception"},
    };
    for (const Case &c : cases) {
        sink.SetWarning(GString("unchanged"), 0);
        EXPECT_EQ(c.call(*m.screen), c.answer) << c.what;
        EXPECT_STREQ(sink.GetString().c_str(), c.text) << c.what;
    }
}

TEST(ScreenBase, EndRunStoresTheWorldEnd) {
    Made m;
    GTransmitter hub;
    m.screen->EndRun(); // before Attach: nowhere to store, and no crash
    m.host().Attach(&hub, nullptr, GId_InputReceiverScreen);
    EXPECT_EQ(hub.TransmissionCount(), 0u);
    m.screen->EndRun();
    ASSERT_EQ(hub.TransmissionCount(), 1u);

    struct Catch : GReceiver {
        using GReceiver::Listen;
        long Listen(GTransmission &t) override {
            type = t.type;
            code = t.code;
            return 0;
        }
        uint32_t type = 99, code = 99;
    } receiver;
    hub.AddReceiver(receiver);
    hub.Send(true);
    hub.RemoveReceiver(receiver);
    EXPECT_EQ(receiver.type, uint32_t(eWorldTransmission));
    EXPECT_EQ(receiver.code, uint32_t(eWorldEnd));
}

// Frames have their slots: n swaps at r a second take at least (n - 1) / r, however fast the
// machine (a lower bound only, which no slow machine can break).
TEST(ScreenBase, SwapBuffersHoldsTheFrameRate) {
    using Clock = std::chrono::steady_clock;
    Made m(100);
    gciScreen &s = m.host();
    Clock::time_point start = Clock::now();
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(s.SwapBuffers());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));

    m.screen->SetFrameRate(20); // a new rate starts its slots afresh
    start = Clock::now();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(s.SwapBuffers());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
}

} // namespace
