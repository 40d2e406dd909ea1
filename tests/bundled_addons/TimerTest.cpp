//===- tests/bundled_addons/TimerTest.cpp - The timer add-on through the core ---------===//
#include "tests/support/AddonFixture.h"
#include "tests/support/Waiting.h"

#include <kiv/kiv.h>

#include <fstream>
#include <string>

namespace {

using namespace std::chrono_literals;

const long kPeriodMs = 1000 / 20; // the timer's rate

class Timer : public AddonFixture {
protected:
    void SetUp() override {
        AddonFixture::SetUp();
        Register(KIV_TIMER_IMAGE);
        timer = Load<gciTimer>(CLSID_GTimer, IID_IGTimer);
        ASSERT_NE(timer, nullptr);
    }
    void TearDown() override {
        if (timer)
            timer->Release();
        AddonFixture::TearDown();
    }

    static unsigned Threads() {
        unsigned n = 0;
        for (auto &e : std::filesystem::directory_iterator("/proc/self/task")) {
            (void)e;
            ++n;
        }
        return n;
    }

    // The timer's clock thread (named by the timer) and its context switches so far; 0 when
    // there is no such thread.
    static long ClockSwitches() {
        for (auto &e : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(e.path() / "comm");
            std::string name;
            if (!std::getline(comm, name) || name != "kiv timer")
                continue;
            std::ifstream status(e.path() / "status");
            long total = 0;
            for (std::string line; std::getline(status, line);)
                if (line.find("ctxt_switches:") != std::string::npos)
                    total += std::stol(line.substr(line.find(':') + 1));
            return total;
        }
        return 0;
    }

    gciTimer *timer = nullptr;
};

TEST_F(Timer, RegistersItsClassWithAnAbsoluteImagePath) {
    std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], "{0xe978fe00, 0x9a2211d3, 0xa2f800a0, 0xc9b7cf19} Kiv timer " +
                              std::string(KIV_VERSION_TEXT) + " " + KIV_TIMER_IMAGE);
    EXPECT_TRUE(core->RegisterComponent(GString(KIV_TIMER_IMAGE), false));
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(core->RegisterComponent(GString(KIV_TIMER_IMAGE), false)) << "nothing left";

    // Given relative to the working folder, the image is still named absolutely.
    const std::string relative = std::filesystem::relative(KIV_TIMER_IMAGE, dir).string();
    ASSERT_NE(relative[0], '/');
    Register(relative);
    entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].substr(entries[0].rfind(' ') + 1), KIV_TIMER_IMAGE);
}

TEST_F(Timer, TicksArriveInOrderAndNeverEarly) {
    RecordingHub hub;
    // Read before the Attach starts the timer's clock, so no tick can be older than it, however
    // long the Attach takes on a loaded machine.
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(timer->Attach(&hub.hub));
    std::vector<Heard> ticks = hub.DeliverUntil([](auto &all) { return all.size() >= 10; });
    long waited = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count());
    ASSERT_GE(ticks.size(), 10u) << "ticks arrive";
    long lastMsec = -1;
    for (size_t i = 0; i < ticks.size(); ++i) {
        const Heard &t = ticks[i];
        EXPECT_EQ(t.type, 3u);
        EXPECT_EQ(t.code, 0u);
        EXPECT_EQ(t.tick, long(i + 1)) << "counted from 1, one by one";
        EXPECT_GE(t.msec, t.tick * kPeriodMs) << "tick " << t.tick << " came early";
        EXPECT_GE(t.msec, lastMsec);
        lastMsec = t.msec;
    }
    EXPECT_LE(ticks.back().msec, waited) << "MSEC counts from the Attach";
}

TEST_F(Timer, ASecondAttachOnlyChangesTheHub) {
    RecordingHub first, second;
    ASSERT_TRUE(timer->Attach(&first.hub));
    const unsigned ticking = Threads();
    std::vector<Heard> early = first.DeliverUntil([](auto &all) { return all.size() >= 3; });
    ASSERT_GE(early.size(), 3u);
    ASSERT_TRUE(timer->Attach(&second.hub));
    EXPECT_EQ(Threads(), ticking) << "one ticking thread, not two";
    std::vector<Heard> later = second.DeliverUntil([](auto &all) { return all.size() >= 3; });
    ASSERT_GE(later.size(), 3u);
    // One thread stores the ticks in turn: once the second hub has heard one, every tick the
    // first was to get has landed there (how many came after the last look depends on the
    // machine's load, not on the timer).
    std::vector<Heard> straggler = first.Deliver();
    for (size_t i = 0; i < straggler.size(); ++i)
        EXPECT_EQ(straggler[i].tick, early.back().tick + long(i) + 1) << "one count, no gap";
    ASSERT_GE(second.DeliverUntil([](auto &all) { return all.size() >= 2; }).size(), 2u);
    EXPECT_TRUE(first.Deliver().empty()) << "nothing more reaches the first hub";
    long previous = straggler.empty() ? early.back().tick : straggler.back().tick;
    EXPECT_EQ(later.front().tick, previous + 1) << "the count goes on";
    EXPECT_GT(later.front().msec, early.back().msec) << "the clock is not restarted";
    for (size_t i = 1; i < later.size(); ++i)
        EXPECT_EQ(later[i].tick, later[i - 1].tick + 1);
}

// Attach(nullptr), as the driver does while no mode runs: nothing is stored, the clock's thread
// sleeps without waking, and with a hub again the count goes on and the clock is not restarted.
TEST_F(Timer, WithNoHubTheClockSleepsAndTheCountGoesOn) {
    RecordingHub first, second;
    ASSERT_TRUE(timer->Attach(&first.hub));
    std::vector<Heard> early = first.DeliverUntil([](auto &all) { return all.size() >= 3; });
    ASSERT_GE(early.size(), 3u);
    const unsigned ticking = Threads();
    ASSERT_TRUE(timer->Attach(nullptr));
    ASSERT_GT(ClockSwitches(), 0) << "the clock's thread is there, named";

    // Still once it has nothing to do: a clock that kept its period would switch every 50 ms.
    bool still = false;
    for (int i = 0; i < 50 && !still; ++i) {
        long before = ClockSwitches();
        std::this_thread::sleep_for(std::chrono::milliseconds(4 * kPeriodMs));
        still = ClockSwitches() == before;
    }
    EXPECT_TRUE(still) << "the clock's thread keeps waking with no hub";
    EXPECT_EQ(Threads(), ticking) << "the thread sleeps; it is not ended";
    std::vector<Heard> straggler = first.Deliver(); // stored before the hub went
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kPeriodMs));
    EXPECT_EQ(first.hub.TransmissionCount(), 0u) << "no tick with no hub";

    ASSERT_TRUE(timer->Attach(&second.hub));
    std::vector<Heard> later = second.DeliverUntil([](auto &all) { return all.size() >= 2; });
    ASSERT_GE(later.size(), 2u) << "ticks come again with a hub";
    long last = straggler.empty() ? early.back().tick : straggler.back().tick;
    EXPECT_EQ(later.front().tick, last + 1) << "the count goes on, with no gap";
    EXPECT_GT(later.front().msec, early.back().msec) << "the clock is not restarted";
    EXPECT_EQ(later[1].tick, later[0].tick + 1);
    EXPECT_TRUE(first.Deliver().empty()) << "nothing more reaches the first hub";
}

TEST_F(Timer, TheLastReleaseStopsAndJoinsTheThread) {
    RecordingHub hub;
    timer->AddRef();
    ASSERT_TRUE(timer->Attach(&hub.hub));
    // Counted once the thread runs: a sanitizer may start one of its own with the first.
    const unsigned ticking = Threads();
    ASSERT_FALSE(hub.DeliverUntil([](auto &all) { return !all.empty(); }).empty());
    EXPECT_EQ(timer->Release(), 1u);
    EXPECT_FALSE(hub.DeliverUntil([](auto &all) { return !all.empty(); }).empty())
        << "still ticking while a reference is held";
    EXPECT_EQ(timer->Release(), 0u);
    timer = nullptr;
    // Joined: the kernel lets the joiner go a moment before the thread leaves /proc.
    EXPECT_TRUE(ostest::Eventually([&] { return Threads() == ticking - 1; }))
        << "the thread is joined; threads now " << Threads();
    hub.Deliver(); // what was stored before the end
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kPeriodMs));
    EXPECT_EQ(hub.hub.TransmissionCount(), 0u) << "no tick after the release";
}

TEST_F(Timer, ReleasedWithoutAttachIsQuiet) {
    const unsigned before = Threads();
    EXPECT_EQ(timer->Release(), 0u);
    timer = nullptr;
    EXPECT_EQ(Threads(), before);
}

} // namespace
