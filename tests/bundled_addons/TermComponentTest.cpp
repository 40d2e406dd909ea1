//===- tests/bundled_addons/TermComponentTest.cpp - The term screen and keyboard through the core -===//
#include "tests/support/AddonFixture.h"
#include "tests/support/PseudoTerminal.h"

#include "ReloadCalls.h"

#include <atomic>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>

#include <kiv/kiv.h>

namespace {

using namespace std::chrono_literals;

class Term : public AddonFixture {
protected:
    void SetUp() override {
        AddonFixture::SetUp();
        Register(KIV_TERM_IMAGE);
    }

    // The caller owns the reference it gets. Tests expect Release to answer 0, so an extra
    // reference kept inside the component shows up as a failure.
    gciScreen *Screen() { return Load<gciScreen>(CLSID_GScreen, IID_IGScreen); }
    gciInput *Input() { return Load<gciInput>(CLSID_GInput, IID_IGInput); }

    // One turn of the driver's frame.
    static bool Frame(gciScreen *s) {
        // The first two answers are kept and judged at the end, so DrawFrame runs even after a
        // failed BeginFrame or Clear. SwapBuffers is skipped in that case, and DrawFrame's own
        // answer is not looked at.
        bool began = s->BeginFrame();
        bool cleared = s->Clear();
        s->DrawFrame();
        return began && cleared && s->SwapBuffers();
    }

    static size_t Occurrences(const std::string &text, const std::string &what) {
        size_t n = 0;
        // The search goes on one character after the last match, so overlapping matches count too:
        // "aa" is found twice in "aaa". The escape sequences counted here start with ESC and hold
        // no second one, so they cannot overlap.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    // The keys heard, as text, with "!" for a world transmission of code 2.
    static std::string Keys(const std::vector<Heard> &heard) {
        // Each message gives exactly one character, so the text's length and order are those of
        // the messages. Anything unexpected becomes "?" and spoils the comparison instead of
        // vanishing.
        std::string out;
        for (const Heard &h : heard) {
            if (h.type == eInputTransmission && h.code == eInputCharDown)
                out += char(h.chdn);
            else if (h.type == eWorldTransmission && h.code == 2)
                out += '!';
            else
                out += '?';
        }
        return out;
    }
    // Ready once n frames have been written to their end.
    static auto Closed(size_t n) {
        // Counts the sequence that closes a synchronized update, so a frame still being written
        // does not count. The lambda holds its own copy of n and can outlive this call.
        return [n](const std::string &seen) { return Occurrences(seen, "\x1b[?2026l") >= n; };
    }
    // Only the last message is looked at, and its code is not: a world transmission other than 2
    // also stops the waiting, and then shows as "?" in Keys. The empty test comes first because
    // back() needs an element.
    static bool Ended(const std::vector<Heard> &heard) {
        return !heard.empty() && heard.back().type == eWorldTransmission;
    }
};

TEST_F(Term, RegistersTheScreenAndTheKeyboard) {
    std::string image = KIV_TERM_IMAGE;
    std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "{0x72150880, 0x1b5211d3, 0xbae000a0, 0xc9b7cf19} Kiv terminal screen " +
                              std::string(KIV_VERSION_TEXT) + " " + image);
    EXPECT_EQ(entries[1],
              "{0x89323900, 0x3a2411d3, 0xbb3b00a0, 0xc9b7cf19} Kiv terminal keyboard " +
                  std::string(KIV_VERSION_TEXT) + " " + image);
    // A class asked for with an interface it lacks must fail and leave the out pointer null, so a
    // caller cannot go on with a stale one.
    GBaseInterface *wrong = nullptr;
    EXPECT_FALSE(core->LoadComponent(CLSID_GScreen, nullptr, IID_IGInput, &wrong))
        << "the screen is no keyboard";
    EXPECT_EQ(wrong, nullptr);
    // With false as its second argument the same call takes the image's entries out again, both of
    // them at once.
    EXPECT_TRUE(core->RegisterComponent(GString(KIV_TERM_IMAGE), false));
    EXPECT_TRUE(Entries().empty());
}

TEST_F(Term, KeysFromAPipe) {
    // "!" in the keys stands for the end message, expected once per case whether Ctrl-C or the end
    // of the input brings it. The Ctrl-C literal is split after \x03 because c and d are hex
    // digits and would otherwise be read as part of the escape.
    struct Case {
        const char *what;
        std::string bytes;
        std::string keys;
    } cases[] = {
        {"a scripted session, then the end of the input", "l2eq", "l2eq!"},
        {"Ctrl-C ends it, and nothing after it is read",
         std::string("ab\x03"
                     "cd"),
         "ab!"},
        {"every byte is a key, escapes too", "\x1b[A9\n", "\x1b[A9\n!"},
        {"an empty input ends at once", "", "!"},
    };
    for (const Case &c : cases) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        // The runner's own standard input is kept aside and put back at the end of each turn, so
        // the next case and the next test start from the real one.
        int saved = dup(0);
        dup2(p[0], 0);
        close(p[0]);
        RecordingHub hub;
        GError sink;
        gciInput *input = Input();
        ASSERT_NE(input, nullptr);
        ASSERT_TRUE(input->Attach(&hub.hub, &sink));
        // All bytes go in before any message is collected. They are few enough for the pipe to
        // hold, so this write does not wait for the reader.
        ASSERT_EQ(write(p[1], c.bytes.data(), c.bytes.size()), ssize_t(c.bytes.size()));
        // Closes the last write end, so the reader meets the end of the input once the bytes are
        // used up. Without it the cases that have no Ctrl-C would never hear their end.
        close(p[1]);
        std::vector<Heard> heard = hub.DeliverUntil([](auto &all) { return Ended(all); });
        // Released, the reader has stopped: whatever it stored after the end is in the hub now.
        EXPECT_EQ(input->Release(), 0u);
        std::vector<Heard> after = hub.Deliver();
        // Late messages join the compared text, so a "c" or "d" read after Ctrl-C would turn "ab!"
        // into "ab!cd" and fail.
        heard.insert(heard.end(), after.begin(), after.end());
        // Comes after Release, when the reader no longer uses descriptor 0; earlier, it could take
        // bytes from the runner's real input.
        dup2(saved, 0);
        close(saved);
        EXPECT_EQ(Keys(heard), c.keys) << c.what;
        EXPECT_FALSE(sink.IsFatal() || sink.IsWarning()) << c.what;
    }
}

// The keyboard's keys are the SDK's key message, byte for byte.
TEST_F(Term, EachKeyIsTheSdkKeyMessage) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    int saved = dup(0);
    dup2(p[0], 0);
    close(p[0]);
    RecordingHub hub;
    GError sink;
    gciInput *input = Input();
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->Attach(&hub.hub, &sink));
    // A letter, the escape byte and the delete byte: control values must travel in the same
    // message form as printable ones.
    const std::string bytes = "a\x1b\x7f";
    ASSERT_EQ(write(p[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(p[1]);
    std::vector<Heard> heard = hub.DeliverUntil([](auto &all) { return Ended(all); });
    EXPECT_EQ(input->Release(), 0u);
    dup2(saved, 0);
    close(saved);
    ASSERT_EQ(Keys(heard), "a\x1b\x7f!");
    // Runs over the bytes, not the messages, so the closing end message is left out. The ASSERT on
    // Keys before it guarantees a message for every index used here.
    for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(heard[i].map, KeyMessageMap(static_cast<unsigned char>(bytes[i]))) << i;
}

TEST_F(Term, RawKeysFromATerminalAndItsSettingsBack) {
    PseudoTerminal tty(0, 80, 24);
    ASSERT_TRUE(tty.Ok());
    RecordingHub first, second;
    GError sink;
    gciInput *input = Input();
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->Attach(&first.hub, &sink));
    // Read while the input is attached, to see the settings it put on the terminal. Output
    // processing belongs to the same settings, so switching it off for raw keys would also stop
    // newlines from returning to the left edge.
    termios raw{};
    ASSERT_EQ(tcgetattr(0, &raw), 0);
    EXPECT_FALSE(raw.c_lflag & ICANON) << "keys one at a time";
    EXPECT_FALSE(raw.c_lflag & ECHO);
    EXPECT_FALSE(raw.c_lflag & ISIG) << "Ctrl-C is a key the input turns into an end";
    EXPECT_TRUE(raw.c_oflag & OPOST) << "the host's lines still start at the left";

    // Eleven bytes that must give three keys: ESC [ A and ESC [ 1 5 ~ vanish, whereas from a pipe
    // each of their bytes is a key. A leaked sequence would show at once, as the first three
    // messages would then be "a", ESC and "[".
    tty.Type("a\x1b[Ab\x1b[15~c");
    std::vector<Heard> heard = first.DeliverUntil([](auto &all) { return all.size() >= 3; });
    EXPECT_EQ(Keys(heard), "abc") << "the arrow's and F5's sequences are dropped whole";

    // Attached again without a Release between, so the running reader has to change hubs. The
    // first hub is checked afterwards for stray keys.
    ASSERT_TRUE(input->Attach(&second.hub, &sink));
    tty.Type("x\x03y");
    heard = second.DeliverUntil([](auto &all) { return Ended(all); });
    EXPECT_EQ(Keys(heard), "x!");
    EXPECT_TRUE(first.Deliver().empty()) << "a second Attach moves the keys to the new hub";

    // The settings come back on Release, so they are read only after it and compared with those
    // the terminal had at the start.
    EXPECT_EQ(input->Release(), 0u);
    termios back{};
    ASSERT_EQ(tcgetattr(0, &back), 0);
    const termios &was = tty.Initial();
    EXPECT_EQ(back.c_iflag, was.c_iflag);
    EXPECT_EQ(back.c_oflag, was.c_oflag);
    EXPECT_EQ(back.c_cflag, was.c_cflag);
    EXPECT_EQ(back.c_lflag, was.c_lflag);
    // The control characters are compared as a string of explicit length NCCS, since zero bytes
    // among them would end a plain C string early.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(back.c_cc), NCCS),
              std::string(reinterpret_cast<const char *>(was.c_cc), NCCS));
}

TEST_F(Term, ScreenModesOptionsAndChangedCells) {
    // Set before the screen is loaded and attached, because the mode list is made by then and its
    // order and colour depths depend on this.
    setenv("COLORTERM", "truecolor", 1); // the modes with 24-bit colours come first
    PseudoTerminal tty(1, 100, 30);
    ASSERT_TRUE(tty.Ok());
    // Keeps taking what the screen writes. A pseudo-terminal holds only a limited amount, and a
    // full one would block the screen's writes and with them the test.
    tty.StartReading();
    RecordingHub hub;
    GError sink;
    gciScreen *screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->Attach(&hub.hub, &sink, GId_InputReceiverScreen));
    // Standard output goes back to the runner here, yet later frames still reach tty: the screen
    // holds on to the terminal it found in Attach.
    tty.PutBack();
    Gtl::GrowableArray<ScreenMode> *modes = screen->GetModes();
    ASSERT_GE(modes->NumMembers(), 2u);
    // The half-size mode. Of 100 columns it takes 50; of 30 rows, 30 - 1 - 6 = 23 are left, half
    // of which is 11, and each cell shows two pixels one above the other, so the height is 22.
    ScreenMode half = (*modes)[1];
    EXPECT_EQ(half.width, 50);
    EXPECT_EQ(half.height, 2 * 11); // 30 rows less the rate line and six for the output

    EXPECT_TRUE(screen->SetName(GString("Ri3D")));
    EXPECT_TRUE(screen->SetMode(half));
    ASSERT_TRUE(screen->InitMode()) << sink.GetString().c_str();
    EXPECT_TRUE(screen->SetModeOption(false));
    // The set-up is one write; the scrolling region comes after the hidden cursor in it.
    std::string setUp = tty.TakeWhenSeen("\x1b[13;30r");
    // The picture fills rows 1 to 11 and the rate line row 12, so the scrolling region has to be
    // rows 13 to 30.
    EXPECT_NE(setUp.find("\x1b[?25l"), std::string::npos) << "the cursor is hidden";
    EXPECT_NE(setUp.find("\x1b[13;30r"), std::string::npos)
        << "the output scrolls under the picture";
    EXPECT_EQ(setUp.find("\x1b[?1049h"), std::string::npos) << "a window, not the alternate screen";

    const int frames = 16;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(Frame(screen)) << i << ": " << sink.GetString().c_str();
    auto took = std::chrono::steady_clock::now() - start;
    // Sixteen frames have fifteen gaps, 15 * 1000 / 30 = 500 ms at thirty a second. Only the lower
    // limit is checked, so a slow machine does not fail the test.
    EXPECT_GE(took, (frames - 1) * 1000ms / 30) << "paced, not as fast as it can";
    std::string drawn = tty.TakeWhen(Closed(frames));
    EXPECT_EQ(Occurrences(drawn, "\x1b[?2026h"), size_t(frames)) << "one burst a frame";
    EXPECT_NE(drawn.find("38;2;"), std::string::npos) << "mode 1 has 24-bit colours";

    // The rate line comes once a second has been counted.
    EXPECT_TRUE(screen->EnableOption(true));
    // Forty frames at thirty a second take about 1.3 seconds, enough to pass the full second the
    // rate needs.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(Frame(screen));
    std::string rate = tty.TakeWhen(Closed(40));
    EXPECT_NE(rate.find("\x1b[12;1H"), std::string::npos) << "on the row under the picture";
    EXPECT_NE(rate.find("Ri3D  50x11 cells  24-bit  "), std::string::npos);
    EXPECT_NE(rate.find(" fps  "), std::string::npos);

    // Whole terminal and back, while the mode runs.
    EXPECT_TRUE(screen->SetModeOption(true));
    // A frame is drawn after each switch, and both closing sequences are awaited, so the text
    // taken holds the way in and the way out.
    ASSERT_TRUE(Frame(screen));
    EXPECT_TRUE(screen->SetModeOption(false));
    ASSERT_TRUE(Frame(screen));
    std::string switched = tty.TakeWhen(Closed(2));
    size_t on = switched.find("\x1b[?1049h"), off = switched.find("\x1b[?1049l");
    // Both must be found before they are compared: npos is the largest size_t, so a missing "off"
    // would pass the less-than test.
    ASSERT_NE(on, std::string::npos);
    ASSERT_NE(off, std::string::npos);
    EXPECT_LT(on, off);

    EXPECT_TRUE(screen->ResetMode());
    EXPECT_TRUE(screen->ResetMode()) << "ending no mode ends nothing, and says so";
    // The end of the mode must undo the set-up: ESC [ r gives the scrolling region back its full
    // height, and the cursor is shown again.
    std::string ended = tty.TakeWhenSeen("\x1b[?25h");
    EXPECT_NE(ended.find("\x1b[r"), std::string::npos);
    EXPECT_NE(ended.find("\x1b[?25h"), std::string::npos) << "the cursor is back";
    EXPECT_EQ(screen->Release(), 0u);
    EXPECT_FALSE(sink.IsWarning() || sink.IsFatal());
}

TEST_F(Term, TheSteadyPictureSendsFarLessThanAFullOne) {
    setenv("COLORTERM", "truecolor", 1);
    PseudoTerminal tty(1, 100, 30);
    ASSERT_TRUE(tty.Ok());
    tty.StartReading();
    GError sink;
    gciScreen *screen = Screen();
    ASSERT_TRUE(screen->Attach(nullptr, &sink, GId_InputReceiverScreen));
    tty.PutBack();
    ASSERT_TRUE(screen->SetMode((*screen->GetModes())[0]));
    ASSERT_TRUE(screen->InitMode());
    // The bytes of one frame, from its opening to its closing sequence.
    auto frameBytes = [&] {
        // One frame is drawn and one close awaited, so each count covers a single frame. Counting
        // from the opening sequence leaves out bytes sent before it, such as the set-up after
        // InitMode.
        EXPECT_TRUE(Frame(screen));
        std::string seen = tty.TakeWhen(Closed(1));
        size_t open = seen.find("\x1b[?2026h");
        return open == std::string::npos ? size_t(0) : seen.size() - open;
    };
    // Frames 0 to 9 are drawn but not counted, since the first goes out whole; the average is
    // taken over frames 10 to 19.
    size_t steady = 0;
    for (int i = 0; i < 20; ++i) {
        size_t n = frameBytes();
        if (i >= 10)
            steady += n;
    }
    steady /= 10;
    ASSERT_TRUE(screen->InitMode()); // starts afresh: the next frame goes out whole
    size_t full = frameBytes();
    EXPECT_GT(steady, 0u) << "the picture turns";
    // Compared with a whole frame from the same run, so the limit follows the terminal's size: if
    // a full frame took 40000 bytes, the steady average would have to stay under 30000.
    EXPECT_LT(steady, full * 3 / 4) << "a steady frame sends only the cells that changed";
    EXPECT_TRUE(screen->ResetMode());
    screen->Release();
}

TEST_F(Term, AFailedWriteAnswersFalseWithAText) {
    PseudoTerminal tty(1, 80, 24);
    ASSERT_TRUE(tty.Ok());
    tty.StartReading();
    GError sink;
    gciScreen *screen = Screen();
    ASSERT_TRUE(screen->Attach(nullptr, &sink, GId_InputReceiverScreen));
    tty.PutBack();
    ASSERT_TRUE(screen->SetMode((*screen->GetModes())[1]));
    ASSERT_TRUE(screen->InitMode());
    ASSERT_TRUE(Frame(screen));
    // The reading stops before the master closes, so that no read is made on a closed descriptor.
    // From then on the screen's writes to its terminal fail.
    tty.StopReading();
    tty.CloseMaster(); // the terminal is gone
    // Nothing is written before the frame's end, so the loss is not known yet.
    EXPECT_TRUE(screen->BeginFrame()) << "a running mode begins its frame";
    // The chain stops at the first false answer. It does not matter which call reports the loss,
    // only that the frame as a whole is not called shown.
    EXPECT_FALSE(screen->Clear() && screen->DrawFrame() && screen->SwapBuffers())
        << "the frame was not shown";
    EXPECT_TRUE(sink.IsWarning()) << "a warning: the wrapper still releases the screen";
    EXPECT_NE(std::string(sink.GetString().c_str()).find("could not write to its terminal"),
              std::string::npos)
        << sink.GetString().c_str();
    // The failure lasts: drawing calls go on answering false and InitMode does not revive the
    // screen, but Release still gives up the last reference.
    EXPECT_FALSE(screen->Clear()) << "nor is any later one";
    EXPECT_FALSE(screen->SwapBuffers());
    EXPECT_FALSE(screen->InitMode());
    EXPECT_EQ(screen->Release(), 0u);
}

TEST_F(Term, WithoutATerminalNoModeStarts) {
    // In a child with no controlling terminal and standard output on /dev/null.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child reports through its exit code, one number for each check. It leaves with _exit, so
    // the runner's exit handlers and buffered output, copied by fork, are not run or written a
    // second time.
    if (pid == 0) {
        // A new session has no controlling terminal, so the screen cannot fall back on one once
        // standard output is no terminal either. setsid works here because a forked child does not
        // lead a process group.
        setsid();
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        GError sink;
        gciScreen *screen = Screen();
        if (!screen || !screen->Attach(nullptr, &sink, GId_InputReceiverScreen))
            _exit(2);
        if (screen->GetModes()->NumMembers() < 2)
            _exit(3); // the listing still works
        screen->SetMode((*screen->GetModes())[1]);
        // SetMode's answer is ignored on purpose of this check: the refusal must come from
        // InitMode, with its text in the sink.
        if (screen->InitMode())
            _exit(4);
        if (std::string(sink.GetString().c_str()).find("nothing to draw on") == std::string::npos)
            _exit(5);
        screen->Release();
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code means something only after a normal exit; a child killed by a signal fails
    // here instead.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's check that failed";
}

TEST_F(Term, TwoThreadsCallTheScreenAtOnce) {
    PseudoTerminal tty(1, 90, 28);
    ASSERT_TRUE(tty.Ok());
    tty.StartReading();
    GError sink;
    gciScreen *screen = Screen();
    ASSERT_TRUE(screen->Attach(nullptr, &sink, GId_InputReceiverScreen));
    tty.PutBack();
    ASSERT_TRUE(screen->SetMode((*screen->GetModes())[1]));
    ASSERT_TRUE(screen->InitMode());
    std::atomic<bool> done{false};
    std::atomic<long> listed{0};
    // The input receiver's part: the mode listing and the rate line, while frames are drawn.
    std::thread receiver([&] {
        // Goes through the list with no lock of its own, so the array GetModes answers has to stay
        // whole while the other thread sets and starts modes.
        while (!done) {
            Gtl::GrowableArray<ScreenMode> *modes = screen->GetModes();
            for (unsigned long i = 0; i < modes->NumMembers(); ++i)
                listed += (*modes)[i].width > 0;
            screen->EnableOption(true);
        }
    });
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(Frame(screen));
        // True at i = 5, 15 and 25. The whole-terminal option goes on, off, on, the mode index
        // goes 0, 1, 0, and InitMode restarts the picture each time while the other thread is
        // still calling.
        if (i % 10 == 5) {
            EXPECT_TRUE(screen->SetModeOption(i % 20 == 5));
            ScreenMode m = (*screen->GetModes())[size_t(i / 10) % 2];
            screen->SetMode(m);
            EXPECT_TRUE(screen->InitMode());
        }
    }
    // Set before the join, which would otherwise wait for a loop that has no other end.
    done = true;
    receiver.join();
    // Shows that the receiver really listed modes during the run; without that the test would pass
    // with nothing happening at once.
    EXPECT_GT(listed.load(), 0);
    EXPECT_TRUE(screen->ResetMode());
    screen->Release();
}

// Between two frames the host saves the state, ends the mode, releases the screen, makes a
// new one, attaches it, gives the state back and starts the noted mode: the scene goes on
// from its time, and the list, the options, the title and the hint's end go on too, though
// the new screen's terminal now answers another size.
TEST_F(Term, TheStateGoesOnInAFreshScreen) {
    setenv("COLORTERM", "truecolor", 1);
    PseudoTerminal tty(1, 100, 30);
    ASSERT_TRUE(tty.Ok());
    tty.StartReading();
    GError sink;
    gciScreen *before = Screen();
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(before->Attach(nullptr, &sink, GId_InputReceiverScreen));
    tty.PutBack();
    const std::vector<std::string> names = ModeNames(before);
    ASSERT_GE(names.size(), 2u);
    // A copy, not a reference into the list, since it is used again after the screen that made the
    // list is released.
    ScreenMode noted = (*before->GetModes())[1];
    before->SetName(GString("Ri3D"));
    before->SetMode(noted);
    ASSERT_TRUE(before->InitMode()) << sink.GetString().c_str();
    EXPECT_TRUE(before->SetModeOption(true));
    EXPECT_TRUE(before->EnableOption(true));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(Frame(before));
    GDataMap state;
    ASSERT_TRUE(SaveStateOf(before, state));
    double was = -1;
    ASSERT_TRUE(GStateGet(state, "TIME", was));
    // Twenty frames have nineteen gaps, 19 / 30 = 0.63 seconds, so 0.6 leaves a little room.
    EXPECT_GE(was, 0.6) << "twenty frames at thirty a second";
    EXPECT_TRUE(before->ResetMode());
    EXPECT_EQ(before->Release(), 0u);
    // Waits until the old screen's last bytes, the cursor shown again, have arrived before another
    // terminal takes its place.
    tty.TakeWhenSeen("\x1b[?25h");

    // Another size on purpose: at 120 by 40 the new screen makes a different list, so finding the
    // old names after the restore proves they were carried.
    PseudoTerminal other(1, 120, 40);
    ASSERT_TRUE(other.Ok());
    other.StartReading();
    gciScreen *fresh = Screen();
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(fresh->Attach(nullptr, &sink, GId_InputReceiverScreen));
    other.PutBack();
    ASSERT_NE(ModeNames(fresh), names) << "a list of its own before the state comes";
    ASSERT_TRUE(RestoreStateOf(fresh, state));
    EXPECT_EQ(ModeNames(fresh), names) << "the list kept";
    // The hint cannot be asked for directly, so the new screen's state is saved again and read
    // from the map.
    GDataMap restored;
    ASSERT_TRUE(SaveStateOf(fresh, restored));
    bool hinted = false;
    EXPECT_TRUE(GStateGet(restored, "HINT", hinted) && hinted)
        << "the hint was shown in the run before: not again";
    fresh->SetMode(noted);
    ASSERT_TRUE(fresh->InitMode()) << sink.GetString().c_str();
    std::string setUp = other.TakeWhenSeen("\x1b[?1049h");
    EXPECT_NE(setUp.find("\x1b[?1049h"), std::string::npos)
        << "the whole terminal at once, before any SetModeOption";
    ASSERT_TRUE(Frame(fresh));
    std::string drawn = other.TakeWhen(Closed(1));
    // 50 columns are half of the old terminal's 100; a mode worked out from the new one would say
    // 60.
    EXPECT_NE(drawn.find("Ri3D  50x"), std::string::npos) << "the title and the rate line";

    GDataMap again;
    ASSERT_TRUE(SaveStateOf(fresh, again));
    double now = -1;
    ASSERT_TRUE(GStateGet(again, "TIME", now));
    EXPECT_GE(now, was) << "the scene turns on from where it was, not from the start";
    // The upper limit is wide enough for a slow machine but still rejects a time taken from some
    // unrelated clock.
    EXPECT_LT(now, was + 20) << "nor from far ahead";
    EXPECT_TRUE(fresh->ResetMode());
    EXPECT_EQ(fresh->Release(), 0u);
    EXPECT_FALSE(sink.IsWarning() || sink.IsFatal()) << sink.GetString().c_str();
}

// A map from another screen, or none, is refused and changes nothing; one of this screen with
// fields in other forms or out of range is taken field by field, each bad one keeping what a
// fresh screen has.
TEST_F(Term, AForeignOrDamagedStateIsRefusedOrIgnoredSafely) {
    PseudoTerminal tty(1, 100, 30);
    ASSERT_TRUE(tty.Ok());
    tty.StartReading();
    GError sink;
    gciScreen *screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->Attach(nullptr, &sink, GId_InputReceiverScreen));
    tty.PutBack();
    const std::vector<std::string> own = ModeNames(screen);
    // The pointer itself is kept as well as the names, to show later that a refused list did not
    // even replace the array.
    Gtl::GrowableArray<ScreenMode> *list = screen->GetModes();

    // The state before any restore is the measure for the flags after the damaged one.
    GDataMap fresh;
    ASSERT_TRUE(SaveStateOf(screen, fresh));
    // Asked for directly because RestoreStateOf passes the address of a real map and so cannot try
    // null.
    gciReloadState *r = ReloadStateOf(screen);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->RestoreState(nullptr));
    r->Release();
    GDataMap empty, foreign;
    EXPECT_FALSE(RestoreStateOf(screen, empty)) << "no kind";
    GStatePut(foreign, "KIND", "kiv window screen");
    GStatePut(foreign, "NAME", "Other");
    EXPECT_FALSE(RestoreStateOf(screen, foreign)) << "another screen's";
    GDataMap kindAsNumber;
    GStatePut(kindAsNumber, "KIND", int32_t(7));
    EXPECT_FALSE(RestoreStateOf(screen, kindAsNumber));

    // This screen's kind, every field bad.
    GDataMap bad;
    // The kind is right, so the map is not refused as a whole and each field has to be judged
    // alone: a negative time, flags stored as integers, a double or text, and a name of 300
    // letters.
    GStatePut(bad, "KIND", "kiv terminal screen");
    GStatePut(bad, "TIME", -5.0);
    GStatePut(bad, "RATE", int32_t(7));
    GStatePut(bad, "WHOL", 1.0);
    GStatePut(bad, "ANCH", "yes");
    GStatePut(bad, "HINT", int32_t(-1));
    GStatePut(bad, "NAME", std::string(300, 'n').c_str());
    ScreenModeList deep; // a depth the terminal has not
    ScreenMode &m = deep.Add();
    m.name = GString("Sixteen");
    m.width = 40;
    m.height = 20;
    m.colorDepth = 16;
    m.modeFlag = 16;
    GStatePutModes(bad, "MODS", deep);
    EXPECT_TRUE(RestoreStateOf(screen, bad)) << "its own kind is taken, field by field";
    EXPECT_EQ(screen->GetModes(), list) << "the list it had";
    EXPECT_EQ(ModeNames(screen), own);
    GDataMap after;
    ASSERT_TRUE(SaveStateOf(screen, after));
    // Both values start as true, so the ASSERTs matter: a flag missing from either map would
    // otherwise compare as equal.
    for (const char *id : {"RATE", "WHOL", "ANCH", "HINT"}) {
        bool was = true, now = true;
        ASSERT_TRUE(GStateGet(fresh, id, was));
        ASSERT_TRUE(GStateGet(after, id, now));
        EXPECT_EQ(now, was) << id;
    }
    GString name;
    ASSERT_TRUE(GStateGet(after, "NAME", name));
    EXPECT_STREQ(name.c_str(), "Kiv");
    double t = -1;
    ASSERT_TRUE(GStateGet(after, "TIME", t));
    EXPECT_GE(t, 0.0);
    EXPECT_LT(t, 60.0) << "the time it had";

    // A title with the terminal's control bytes is taken shown, never obeyed.
    GDataMap escaped;
    GStatePut(escaped, "KIND", "kiv terminal screen");
    // ESC [ 2 J clears the screen when written raw, and the title is part of the rate line, so the
    // escape byte must be gone from the name the screen keeps.
    GStatePut(escaped, "NAME", "Ri\x1b[2J3D");
    EXPECT_TRUE(RestoreStateOf(screen, escaped));
    GDataMap shown;
    ASSERT_TRUE(SaveStateOf(screen, shown));
    ASSERT_TRUE(GStateGet(shown, "NAME", name));
    EXPECT_EQ(std::string(name.c_str()).find('\x1b'), std::string::npos) << name.c_str();

    // Every byte of a saved state changed in turn: refused or taken, never a crash, and a
    // list shown is one this screen could have made.
    GDataMap saved;
    ASSERT_TRUE(SaveStateOf(screen, saved));
    // All the changed maps go to the same screen, so whatever one of them alters is still there
    // for the next. After each, the list must have at least one mode and only depths of 24 or 8.
    RestoreEachChangedByte(screen, saved, [&] {
        Gtl::GrowableArray<ScreenMode> *now = screen->GetModes();
        ASSERT_GE(now->NumMembers(), 1u);
        for (unsigned long i = 0; i < now->NumMembers(); ++i)
            ASSERT_TRUE((*now)[i].colorDepth == 24 || (*now)[i].colorDepth == 8);
    });
    EXPECT_EQ(screen->Release(), 0u);
}

// The input receiver's thread lists the modes while the driver's gives the state back: it sees
// the list Attach made or the carried one, each whole (the race detector sees any other way).
TEST_F(Term, TheCarriedListComesWhileAnotherThreadReadsTheModes) {
    PseudoTerminal small(1, 60, 20);
    ASSERT_TRUE(small.Ok());
    GError sink;
    gciScreen *first = Screen();
    ASSERT_TRUE(first->Attach(nullptr, &sink, GId_InputReceiverScreen));
    small.PutBack();
    GDataMap state;
    ASSERT_TRUE(SaveStateOf(first, state));
    const std::vector<std::string> carried = ModeNames(first);
    // The first screen is gone before the second is made, so the map has to stand on its own, with
    // nothing in it pointing back to its maker.
    EXPECT_EQ(first->Release(), 0u);

    PseudoTerminal large(1, 140, 45);
    ASSERT_TRUE(large.Ok());
    gciScreen *second = Screen();
    ASSERT_TRUE(second->Attach(nullptr, &sink, GId_InputReceiverScreen));
    large.PutBack();
    const std::vector<std::string> own = ModeNames(second);
    // With equal lists the thread could not tell a mixed one from a whole one, nor the last check
    // a carried list from the screen's own.
    ASSERT_NE(own, carried);
    std::atomic<bool> restored{false};
    std::atomic<int> odd{0};
    std::thread receiver([&] {
        bool last = false;
        while (!last) {
            // The flag is read before the listing, so the last turn lists the modes once more
            // after the restore is known to be over.
            last = restored.load();
            std::vector<std::string> now = ModeNames(second);
            // Adds one when the names match neither list, so even a single mixed listing among
            // many is remembered.
            odd += now != own && now != carried;
        }
    });
    // An EXPECT rather than an ASSERT: a refused state must still reach the flag and the join
    // below, or the thread would be left running.
    EXPECT_TRUE(RestoreStateOf(second, state));
    restored = true;
    receiver.join();
    EXPECT_EQ(odd.load(), 0) << "a list seen half made";
    EXPECT_EQ(ModeNames(second), carried);
    EXPECT_EQ(second->Release(), 0u);
}

} // namespace
