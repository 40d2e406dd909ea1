//===- tests/bundled_addons/WindowComponentTest.cpp - The window screen through the core ---===//
// The screen is loaded from window.so by the core and driven from the test's thread, as the
// driver drives it, on an Xvfb of the test's own (no window manager). Keys come from xdotool.
//===----------------------------------------------------------------------===//
#include "tests/support/AddonFixture.h"
#include "tests/support/MesaInTests.h"
#include "tests/support/XServer.h"

#include "ReloadCalls.h"

#include <atomic>
#include <dlfcn.h>
#include <limits>
#include <regex>
#include <thread>

#include <kiv/kiv.h>

namespace {

using namespace std::chrono_literals;

// The kernel keeps one entry in this folder for each live thread of the process, so the count
// takes in the main thread and those that libraries started.
size_t Threads() {
    size_t n = 0;
    for ([[maybe_unused]] const auto &t : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// Runs the screen against an X server that lives for one test. The hub, the error sink and heard
// are members, so they outlive every frame of the test body; each test releases the screen it
// loaded, as TearDown does not.
class Window : public AddonFixture {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once and the test body is not run, but gtest still
        // calls TearDown, then with a server that was never started.
        for (const char *p : {"Xvfb", "xdotool"})
            if (FindProgram(p).empty())
                GTEST_SKIP() << p << " is not installed (scripts/deps.sh lists it)";
        ASSERT_TRUE(x.Start());
        // Set before the image is registered and a screen made, and overwriting the caller's
        // value, so that windows open on the test's own server and not on the user's desktop.
        setenv("DISPLAY", x.Display().c_str(), 1);
#ifdef __SANITIZE_THREAD__
        // Mesa's rasterizer threads sync where the race detector cannot see: none started.
        setenv("LP_NUM_THREADS", "0", 1);
#endif
        AddonFixture::SetUp();
        Register(KIV_WINDOW_IMAGE);
    }
    void TearDown() override {
        // The reverse of SetUp: the server goes last, so the display is still there while the base
        // fixture takes the core down.
        AddonFixture::TearDown();
        x.Stop();
    }

    // The reference belongs to the caller. The tests expect their one Release to return 0, so a
    // second reference left anywhere would show there.
    gciScreen *Screen() {
        return Load<gciScreen>(CLSID_GScreen, IID_IGScreen);
    }

    // The four calls in the order of one frame. Their results are dropped; a test sees the effect
    // through the window, the hub or the saved state.
    static void Frame(gciScreen *s) {
        s->BeginFrame();
        s->Clear();
        s->DrawFrame();
        s->SwapBuffers();
    }
    // Frames on this thread (the driver's) until done holds, delivering the hub after each.
    template <class Done>
    bool FramesUntil(gciScreen *s, Done done, std::chrono::seconds limit = 30s) {
        // The limit is looked at only between frames, so a slow done, such as one that runs
        // xdotool, can overrun it. Each round draws, delivers and then asks, so done sees what
        // that frame sent. heard is only added to: a later call still sees the keys of an earlier
        // one.
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            Frame(s);
            std::vector<Heard> now = hub.Deliver();
            heard.insert(heard.end(), now.begin(), now.end());
            if (done())
                return true;
        }
        return false;
    }
    // The pattern is anchored at the start only, so it also finds a title with the rate line after
    // the name. Of several ids, one a line, the first is taken; no visible match gives "".
    std::string WindowId() {
        ChildProcess::Result r =
            x.Client({"xdotool", "search", "--onlyvisible", "--name", "^Ri3D"});
        return r.status == 0 ? r.out.substr(0, r.out.find('\n')) : "";
    }
    std::string Title() {
        std::string t = x.Client({"xdotool", "getwindowname", WindowId()}).out;
        return t.substr(0, t.find('\n'));
    }
    // The first mode of the list started, with the title Ri3D.
    void Start(gciScreen *s, unsigned long index = 0) {
        // Attach comes first, as it hands over the sink from which a failed InitMode is explained.
        // A failing ASSERT returns from Start only; the calling test runs on.
        ASSERT_TRUE(s->Attach(&hub.hub, &sink, GId()));
        s->SetName(GString("Ri3D"));
        ASSERT_LT(index, s->GetModes()->NumMembers());
        s->SetMode((*s->GetModes())[index]);
        ASSERT_TRUE(s->InitMode()) << sink.GetString().c_str();
    }

    XServer x;
    RecordingHub hub;
    GError sink;
    std::vector<Heard> heard;
};

TEST_F(Window, TheModeListIsMadeOnceAndReadSafelyFromAnotherThread) {
    gciScreen *s = Screen();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->Attach(&hub.hub, &sink, GId()));
    Gtl::GrowableArray<ScreenMode> *modes = s->GetModes();
    ASSERT_GE(modes->NumMembers(), 4u) << "three windowed sizes and the display's own";
    // Copies of the texts, so that the comparison at the end does not read the same list twice.
    std::vector<std::string> names;
    for (unsigned long i = 0; i < modes->NumMembers(); ++i)
        names.push_back((*modes)[i].name.c_str());

    // The receiver's thread lists and picks modes while the driver starts and ends them.
    std::atomic<bool> stop{false};
    // Counts the entries seen with a positive width. Above zero at the end, it proves that the
    // other thread really read the list while modes came and went.
    std::atomic<size_t> reads{0};
    std::thread receiver([&] {
        while (!stop.load()) {
            Gtl::GrowableArray<ScreenMode> *m = s->GetModes();
            for (unsigned long i = 0; i < m->NumMembers(); ++i)
                reads += (*m)[i].width > 0;
            s->EnableOption(true);
        }
    });
    // Mode 0 comes twice, so a mode is also started again after another has run. The checks are
    // EXPECTs: an ASSERT would return with the receiver still joinable, and destroying such a
    // std::thread ends the program.
    for (unsigned long i : {0ul, 1ul, 0ul}) {
        s->SetMode((*modes)[i]);
        EXPECT_TRUE(s->InitMode()) << sink.GetString().c_str();
        Frame(s);
        EXPECT_TRUE(s->ResetMode());
    }
    // The receiver uses the screen without a reference of its own, so it must be joined before the
    // Release below.
    stop = true;
    receiver.join();
    EXPECT_GT(reads.load(), 0u);
    // The same pointer as at the start: starting and ending modes did not make a new list. The
    // size is asserted next because the loop indexes names by it.
    EXPECT_EQ(s->GetModes(), modes);
    ASSERT_EQ(modes->NumMembers(), names.size());
    for (unsigned long i = 0; i < modes->NumMembers(); ++i)
        EXPECT_EQ((*modes)[i].name.c_str(), names[i]);
    EXPECT_EQ(s->Release(), 0u);
}

TEST_F(Window, WindowKeysAndTheCloseReachTheHub) {
    gciScreen *s = Screen();
    ASSERT_NE(s, nullptr);
    Start(s);
    ASSERT_TRUE(FramesUntil(s, [&] { return !WindowId().empty(); }));
    std::string id = WindowId();
    // xdotool types into whichever window has the focus, and with no window manager nobody else
    // gives it. The calls return before the next frame is drawn, so the keys wait in the window's
    // event queue until FramesUntil runs.
    ASSERT_EQ(x.Client({"xdotool", "windowfocus", "--sync", id}).status, 0);
    ASSERT_EQ(x.Client({"xdotool", "type", "--delay", "30", "lq7"}).status, 0);
    ASSERT_EQ(x.Client({"xdotool", "key", "Return", "Escape"}).status, 0);
    // The characters of the key-down transmissions heard so far, in order of arrival; other
    // transmissions are left out.
    auto keys = [&] {
        std::vector<long> k;
        for (const Heard &h : heard)
            if (h.type == eInputTransmission && h.code == eInputCharDown)
                k.push_back(h.chdn);
        return k;
    };
    // Three typed characters, Return and Escape make five. The wait ends at five or more, and the
    // exact comparison after it then catches a doubled or foreign key.
    EXPECT_TRUE(FramesUntil(s, [&] { return keys().size() >= 5; }));
    EXPECT_EQ(keys(), (std::vector<long>{'l', 'q', '7', '\r', 0x1b})) << "one transmission a key";
    for (const Heard &h : heard) {
        if (h.type == eInputTransmission) {
            EXPECT_EQ(h.map, KeyMessageMap(int32_t(h.chdn))) << "the SDK's key message";
        }
    }

    ASSERT_EQ(x.Client({KIV_X_CLOSE_WINDOW, id}).status, 0);
    auto closes = [&] {
        return std::count_if(heard.begin(), heard.end(), [](const Heard &h) {
            return h.type == eWorldTransmission && h.code == 2;
        });
    };
    EXPECT_TRUE(FramesUntil(s, [&] { return closes() > 0; }));
    // A condition that never holds: frames run for the whole second, so a second quit would have
    // time to arrive. The false it returns is expected and not checked.
    FramesUntil(
        s, [] { return false; }, 1s);
    EXPECT_EQ(closes(), 1) << "one close, one quit";
    EXPECT_TRUE(s->ResetMode());
    EXPECT_EQ(s->Release(), 0u);
}

TEST_F(Window, TheRateFlagFromAnotherThreadShowsInTheTitle) {
    gciScreen *s = Screen();
    ASSERT_NE(s, nullptr);
    Start(s);
    ASSERT_TRUE(FramesUntil(s, [&] { return Title() == "Ri3D"; }));
    // Joined at once, so the flag is set before the next frame is drawn; only the calling thread
    // differs from the driver's.
    std::thread([&] { s->EnableOption(true); }).join();
    std::string title;
    EXPECT_TRUE(FramesUntil(s, [&] {
        title = Title();
        // The rate must begin with a digit from 1 to 9: "Ri3D  640x480  59.8 fps" matches, "Ri3D
        // 640x480  0.0 fps" does not, so the wait goes on until frames were really counted.
        return std::regex_match(title, std::regex("Ri3D  640x480  [1-9][0-9]*\\.[0-9] fps"));
    })) << title;
    EXPECT_TRUE(s->ResetMode());
    EXPECT_EQ(s->Release(), 0u);
}

TEST_F(Window, NothingRunsOnAfterTheLastRelease) {
    // A sanitizer's runtime starts a helper thread of its own with the first thread a program
    // makes, and keeps it: have that happen before counting.
    std::thread([] {}).join();
    // Taken before the screen is loaded, so threads started for the display or for either of the
    // two modes count as left over if they outlive the Release.
    const size_t before = Threads();
    gciScreen *s = Screen();
    ASSERT_NE(s, nullptr);
    Start(s);
    Frame(s);
    EXPECT_TRUE(s->ResetMode());
    s->SetMode((*s->GetModes())[1]);
    ASSERT_TRUE(s->InitMode()); // released while a mode runs
    Frame(s);
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_TRUE(XServer::Wait([&] { return WindowId().empty(); })) << "the window went too";
    EXPECT_EQ(Threads(), before) << "the driver's threads end with the display";
}

TEST_F(Window, RefusalsCarryAText) {
    gciScreen *s = Screen();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->Attach(&hub.hub, &sink, GId()));
    // Attached but with no SetMode yet. The mode set further down has no size, and its different
    // text in the same sink shows that each refusal writes its own reason.
    EXPECT_FALSE(s->InitMode());
    EXPECT_NE(std::string(sink.GetString().c_str()).find("No screen mode was set"),
              std::string::npos);
    ScreenMode none;
    s->SetMode(none);
    EXPECT_FALSE(s->InitMode());
    EXPECT_NE(std::string(sink.GetString().c_str()).find("no size"), std::string::npos);
    // No mode runs: the frame operations have nothing to do and fail nothing.
    EXPECT_TRUE(s->Clear());
    EXPECT_TRUE(s->SwapBuffers());
    EXPECT_TRUE(s->ResetMode());
    EXPECT_EQ(s->Release(), 0u);
}

TEST_F(Window, WithoutADisplayTheModesStayAndInitSaysWhy) {
    // The fixture's server is still running; only the variable goes, and before the screen is
    // made. The next test's SetUp sets it again.
    unsetenv("DISPLAY");
    gciScreen *s = Screen();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->Attach(&hub.hub, &sink, GId()));
    ASSERT_GE(s->GetModes()->NumMembers(), 2u) << "mode 1 can still be asked for";
    s->SetMode((*s->GetModes())[1]);
    EXPECT_FALSE(s->InitMode());
    EXPECT_EQ(
        std::string(sink.GetString().c_str()),
        "The window screen could not open a display (DISPLAY is not set): x11 not available.");
    EXPECT_TRUE(s->SwapBuffers());
    EXPECT_EQ(s->Release(), 0u);
}

// Where the screen has its window, as it would carry it: x, y, width, height, or none.
std::vector<int32_t> CarriedPlace(gciScreen *s) {
    GDataMap state, place;
    std::vector<int32_t> r(4, 0);
    // All four numbers or an empty vector, never a part: one missing field gives {}, which equals
    // no expected place.
    if (!SaveStateOf(s, state) || !GStateGet(state, "PLAC", place))
        return {};
    const char *ids[] = {"XPOS", "YPOS", "WIDE", "HIGH"};
    for (size_t i = 0; i < 4; ++i)
        if (!GStateGet(place, ids[i], r[i]))
            return {};
    return r;
}

// The host's reload between two frames: saved, ended, released; a new screen attached, the
// state given back and the noted mode started. The new window opens where the user had moved
// the old one, with its size, title and rate line, and the scene goes on from its time.
TEST_F(Window, TheStateGoesOnInAFreshScreen) {
    gciScreen *before = Screen();
    ASSERT_NE(before, nullptr);
    Start(before);
    // Copied by value, as the old screen is released before the new one is given this mode.
    ScreenMode noted = (*before->GetModes())[0];
    const std::vector<std::string> names = ModeNames(before);
    ASSERT_TRUE(FramesUntil(before, [&] { return !WindowId().empty(); }));
    const std::string id = WindowId();
    ASSERT_EQ(x.Client({"xdotool", "windowsize", id, "500", "400"}).status, 0);
    ASSERT_EQ(x.Client({"xdotool", "windowmove", id, "37", "41"}).status, 0);
    // In CarriedPlace's order: x, y, width, height. The server moves the window, and the screen
    // learns of it while frames run, hence the wait.
    const std::vector<int32_t> moved = {37, 41, 500, 400};
    ASSERT_TRUE(FramesUntil(before, [&] { return CarriedPlace(before) == moved; }))
        << "the screen sees its window moved";
    ASSERT_TRUE(FramesUntil(before, [&] {
        GDataMap m;
        double t = 0;
        return SaveStateOf(before, m) && GStateGet(m, "TIME", t) && t >= 1.0;
    })) << "a second of the scene, so that a fresh start would show";
    before->EnableOption(true);
    Frame(before);
    // Saved while the mode still runs, after one more frame with the rate flag on. The place and
    // the time checked below come from this copy.
    GDataMap state;
    ASSERT_TRUE(SaveStateOf(before, state));
    double was = -1;
    ASSERT_TRUE(GStateGet(state, "TIME", was));
    EXPECT_TRUE(before->ResetMode());
    EXPECT_EQ(before->Release(), 0u);
    // Both windows have titles that begin with Ri3D, so the old one must be gone before WindowId
    // can be taken to mean the new one.
    ASSERT_TRUE(XServer::Wait([&] { return WindowId().empty(); }));

    gciScreen *fresh = Screen();
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(fresh->Attach(&hub.hub, &sink, GId()));
    // Between Attach and InitMode, so the new window can open at the carried place. The restore
    // starts nothing itself; the noted mode is set and started below.
    ASSERT_TRUE(RestoreStateOf(fresh, state));
    EXPECT_EQ(ModeNames(fresh), names);
    fresh->SetMode(noted);
    ASSERT_TRUE(fresh->InitMode()) << sink.GetString().c_str();
    std::string geometry;
    EXPECT_TRUE(FramesUntil(fresh, [&] {
        std::string w = WindowId(); // found by the carried title, which nobody set again
        geometry = w.empty() ? "" : x.Client({"xdotool", "getwindowgeometry", w}).out;
        return geometry.find("Position: 37,41") != std::string::npos &&
               geometry.find("Geometry: 500x400") != std::string::npos;
    })) << geometry;
    std::string title;
    EXPECT_TRUE(FramesUntil(fresh,
                            [&] {
                                title = Title();
                                // The size is the window's 500x400, not the mode's own, and nobody
                                // called EnableOption on this screen: the flag came with the
                                // state. A rate of 0 will do here.
                                return std::regex_match(
                                    title, std::regex("Ri3D  500x400  [0-9]+\\.[0-9] fps"));
                            }))
        << "the rate line stays on: " << title;
    GDataMap again;
    ASSERT_TRUE(SaveStateOf(fresh, again));
    double now = -1;
    ASSERT_TRUE(GStateGet(again, "TIME", now));
    // With a saved time of 1.2, for example, the new one must lie from 1.2 up to, but not
    // including, 61.2.
    EXPECT_GE(now, was) << "the scene turns on from where it was, not from the start";
    EXPECT_LT(now, was + 60) << "nor from far ahead";
    EXPECT_TRUE(fresh->ResetMode());
    EXPECT_EQ(fresh->Release(), 0u);
}

TEST_F(Window, AForeignOrDamagedStateIsRefusedOrIgnoredSafely) {
    gciScreen *s = Screen();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->Attach(&hub.hub, &sink, GId()));
    const std::vector<std::string> own = ModeNames(s);
    GDataMap empty, foreign;
    // An empty map names no KIND and is refused, like the foreign one below, whose NAME alone
    // would be usable.
    EXPECT_FALSE(RestoreStateOf(s, empty));
    GStatePut(foreign, "KIND", "kiv terminal screen");
    GStatePut(foreign, "NAME", "Other");
    EXPECT_FALSE(RestoreStateOf(s, foreign)) << "another screen's";

    // This screen's kind with every field bad: each keeps what a fresh screen has.
    GDataMap bad, place;
    // The right KIND makes the restore succeed, so each field after it is judged by itself.
    GStatePut(bad, "KIND", "kiv window screen");
    // Every ordered comparison with a NaN is false, so a check for too small or too large alone
    // would let it through.
    GStatePut(bad, "TIME", std::numeric_limits<double>::quiet_NaN());
    GStatePut(bad, "RATE", int32_t(3));
    GStatePut(bad, "FULL", "on");
    GStatePut(bad, "NAME", int32_t(1));
    GStatePut(place, "XPOS", int32_t(10));
    GStatePut(place, "YPOS", int32_t(10));
    GStatePut(place, "WIDE", int32_t(-300)); // no window has that
    GStatePut(place, "HIGH", int32_t(200));
    GStatePut(bad, "PLAC", place);
    ScreenModeList odd; // a kind of mode this screen never makes
    ScreenMode &m = odd.Add();
    m.name = GString("Odd");
    m.width = 320;
    m.height = 200;
    m.modeFlag = 9;
    GStatePutModes(bad, "MODS", odd);
    EXPECT_TRUE(RestoreStateOf(s, bad));
    EXPECT_EQ(ModeNames(s), own);
    s->SetName(GString("Ri3D"));
    s->SetMode((*s->GetModes())[0]);
    ASSERT_TRUE(s->InitMode()) << sink.GetString().c_str();
    Frame(s);
    std::vector<int32_t> at = CarriedPlace(s);
    ASSERT_EQ(at.size(), 4u);
    EXPECT_EQ(at[2], (*s->GetModes())[0].width) << "the mode's own size, not the bad place";
    GDataMap after;
    ASSERT_TRUE(SaveStateOf(s, after));
    // Preset to the opposite of what is expected, so the checks pass only if the saved state
    // really holds false.
    bool rate = true, full = true;
    EXPECT_TRUE(GStateGet(after, "RATE", rate) && !rate);
    EXPECT_TRUE(GStateGet(after, "FULL", full) && !full);
    double t = -1;
    // The comparison would also fail for a NaN carried over from the bad state.
    EXPECT_TRUE(GStateGet(after, "TIME", t) && t < 60) << "the mode started at its own start";
    EXPECT_TRUE(s->ResetMode());

    // Every byte of a saved state changed in turn; the list shown stays one of this screen's.
    GDataMap saved;
    ASSERT_TRUE(SaveStateOf(s, saved));
    // The check runs within the walk over the changed bytes and asks for the list afresh each
    // time. Whether a changed state was taken or refused, at least one mode must remain, with a
    // modeFlag of at most 1.
    RestoreEachChangedByte(s, saved, [&] {
        Gtl::GrowableArray<ScreenMode> *now = s->GetModes();
        ASSERT_GE(now->NumMembers(), 1u);
        for (unsigned long i = 0; i < now->NumMembers(); ++i)
            ASSERT_LE((*now)[i].modeFlag, 1);
    });
    // Still the only reference, after all the restores.
    EXPECT_EQ(s->Release(), 0u);
}

} // namespace
