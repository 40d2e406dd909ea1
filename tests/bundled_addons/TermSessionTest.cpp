//===- tests/bundled_addons/TermSessionTest.cpp - kiv with the term add-on in a real terminal -===//
// Each test makes a run folder whose kiv.rep kivrep fills with the bundled add-ons, then runs
// kiv in a tmux pane from a script that notes the terminal's settings before and after and
// kiv's exit status. Keys are typed into the pane; what kiv shows is read back from it.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include <sys/stat.h>

#include "tests/support/FileText.h"
#include "tests/support/TmuxSession.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCols = 100, kRows = 30;

class TermSession : public testing::Test {
protected:
    void SetUp() override {
        if (TmuxSession::Program().empty())
            GTEST_SKIP() << "tmux is not installed (scripts/deps.sh lists it)";
        // A parameterised test's name holds a '/': one folder, not two.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir =
            fs::temp_directory_path() / ("kiv-session-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The repository as a user makes it.
        ASSERT_EQ(ChildProcess::Run({KIV_KIVREP, "init", "kiv.rep"}, "", dir.string()).status, 0);
        ChildProcess::Result r = ChildProcess::Run(
            {KIV_KIVREP, "register", "kiv.rep", KIV_TERM_IMAGE, KIV_TIMER_IMAGE}, "", dir.string());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        session = std::make_unique<TmuxSession>(kCols, kRows);
    }
    void TearDown() override {
        session.reset();
        if (!dir.empty())
            fs::remove_all(dir);
    }

    // Runs command in the pane; before.stty, after.stty and status come out of it. The last two
    // are renamed into place, so that a file seen is a file whole.
    void Start(const std::string &command) {
        std::ofstream script(dir / "session.sh");
        script << "cd '" << dir.string() << "'\n"
               << "stty -g > before.stty\n"
               << "KIV='" << KIV_EXE << "'\n"
               << command << "\n"
               << "echo $? > status.tmp && mv status.tmp status\n"
               << "stty -g > after.tmp && mv after.tmp after.stty\n"
               << "exec sleep 600\n";
        script.close();
        ASSERT_TRUE(session->Start((dir / "session.sh").string()));
    }

    // kiv's exit status once it has ended, -1 when it did not end in time.
    int Ended() {
        if (!TmuxSession::WaitFor([&] { return fs::exists(dir / "status"); }))
            return -1;
        TmuxSession::WaitFor([&] { return fs::exists(dir / "after.stty"); });
        return std::stoi(ReadText(dir / "status"));
    }
    void ExpectSettingsAsBefore() {
        std::string before = ReadText(dir / "before.stty"), after = ReadText(dir / "after.stty");
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(after, before) << "the terminal's settings are put back";
    }

    // The picture is up: its top row is drawn with background colours, 24-bit or from the
    // 256-colour palette.
    bool PictureShown() {
        std::vector<std::string> rows = session->Rows(true);
        return !rows.empty() && (rows[0].find("48;2;") != std::string::npos ||
                                 rows[0].find("48;5;") != std::string::npos);
    }
    // The rate line: its row (from 0) and text, or -1.
    int RateRow(std::string *text = nullptr) {
        std::vector<std::string> rows = session->Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].rfind("Ri3D  ", 0) == 0) {
                if (text)
                    *text = rows[i];
                return int(i);
            }
        return -1;
    }
    bool Shows(const std::string &text) {
        return session->Everything().find(text) != std::string::npos;
    }
    bool WaitShows(const std::string &text) {
        return TmuxSession::WaitFor([&] { return Shows(text); });
    }

    // The terminal as it was before kiv: settings, main screen, whole-screen scrolling, a
    // visible cursor.
    void ExpectTerminalAsBefore() {
        const std::string whole = "0-" + std::to_string(kRows - 1);
        // tmux reads the last bytes kiv wrote in its own time, perhaps after the shell has
        // noted the exit status: give it that time before looking.
        TmuxSession::WaitFor([&] {
            return !session->Alternate() && session->CursorShown() &&
                   session->ScrollRegion() == whole;
        });
        ExpectSettingsAsBefore();
        EXPECT_FALSE(session->Alternate()) << "the alternate screen is left";
        EXPECT_TRUE(session->CursorShown()) << "the cursor is shown again";
        EXPECT_EQ(session->ScrollRegion(), whole)
            << "the scrolling region is the whole screen again";
    }
    // kiv's process id, once the script has noted it.
    pid_t Pid() {
        if (!TmuxSession::WaitFor([&] { return !ReadText(dir / "kiv.pid").empty(); }))
            return -1;
        return std::stoi(ReadText(dir / "kiv.pid"));
    }

    fs::path dir;
    std::unique_ptr<TmuxSession> session;
};

// Signals whose default action is a core dump reach it: no core files, and the sanitizers
// leave the fault signals to the process.
const char kDieOfSignals[] =
    "ulimit -c 0; "
    "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigbus=0:"
    "handle_sigfpe=0\" TSAN_OPTIONS=\"${TSAN_OPTIONS:+$TSAN_OPTIONS:}handle_segv=0:"
    "handle_sigbus=0:handle_sigfpe=0\"; ";

TEST_F(TermSession, KeysSteerTheScreen) {
    Start("COLORTERM=truecolor \"$KIV\"");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return PictureShown(); })) << session->Everything();
    EXPECT_FALSE(session->Alternate()) << "the first mode starts in a window";

    session->Type("v");
    std::string rate;
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return RateRow(&rate) >= 0; }))
        << "v shows the rate line";
    EXPECT_EQ(RateRow(), 11) << "under the eleven rows of mode 1";
    EXPECT_NE(rate.find("50x11 cells  24-bit"), std::string::npos) << rate;
    EXPECT_TRUE(std::regex_search(rate, std::regex("[0-9]+\\.[0-9] fps"))) << rate;

    session->Type("l");
    ASSERT_TRUE(WaitShows("ScreenMode number:3")) << "l lists the four modes";
    EXPECT_TRUE(Shows("Name: Terminal 100x23 cells, 24-bit colour"));
    EXPECT_TRUE(Shows("Name: Terminal 50x11 cells, 256 colours"));
    EXPECT_EQ(RateRow(), 11) << "the listing scrolls under the picture, not over it";

    session->Type("0");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return RateRow() == 23; })) << "0 starts the large mode";
    RateRow(&rate);
    EXPECT_NE(rate.find("100x23 cells"), std::string::npos) << rate;
    EXPECT_TRUE(Shows("Creating screen."));

    session->Type("f");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return session->Alternate(); }))
        << "f: the whole terminal";
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return PictureShown() && RateRow() == 23; }));
    session->Type("w");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return !session->Alternate(); })) << "w: a window again";
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return PictureShown() && RateRow() == 23; }));

    session->Type("7");
    EXPECT_TRUE(WaitShows("Not a supported mode"));
    session->Type("e");
    ASSERT_TRUE(WaitShows("Ending ScreenMode."));
    EXPECT_TRUE(TmuxSession::WaitFor([&] { return !PictureShown() && RateRow() < 0; }))
        << "e ends the mode and wipes the picture";

    session->Type("2");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return RateRow() == 23; }))
        << "a digit starts a mode again";
    RateRow(&rate);
    EXPECT_NE(rate.find("100x23 cells  256 colours"), std::string::npos) << rate;

    session->Type("q");
    EXPECT_EQ(Ended(), 0) << "q ends the run";
    EXPECT_FALSE(session->Alternate());
    ExpectSettingsAsBefore();
}

TEST_F(TermSession, TheFirstPictureShowsTheKeysUnderItForAFewSeconds) {
    Start("\"$KIV\" > out.txt");
    const std::string hint = "l modes  0-9 start  f/w  v rate  q quit";
    auto hintRow = [&] {
        std::vector<std::string> rows = session->Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].rfind(hint, 0) == 0)
                return int(i);
        return -1;
    };
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return hintRow() >= 0; })) << session->Everything();
    EXPECT_EQ(hintRow(), 11) << "under the eleven rows of mode 1";
    EXPECT_TRUE(TmuxSession::WaitFor([&] { return hintRow() < 0; })) << "the hint goes";
    EXPECT_TRUE(PictureShown()) << "the picture stays";
    session->Type("l");
    EXPECT_TRUE(TmuxSession::WaitFor(
        [&] { return ReadText(dir / "out.txt").find("Listing modes.") != std::string::npos; }));
    session->Type("q");
    EXPECT_EQ(Ended(), 0);
    std::string out = ReadText(dir / "out.txt");
    EXPECT_EQ(out.find("l modes"), std::string::npos) << "not on standard output: " << out;
}

TEST_F(TermSession, ScriptedThroughAPipe) {
    // The end of input ends the run at once, overtaking requests still waiting for the driver's
    // next turn; so the script types its next keys once the line the last ones bring is out.
    Start("seen() { n=0; until grep -q \"$1\" out.txt; do n=$((n+1)); [ $n -le 1200 ] || return; "
          "sleep 0.05; done; }; : > out.txt; "
          "{ printf 'vl2'; seen 'Creating screen.'; printf 'e'; seen 'Ending ScreenMode.'; "
          "printf 'q'; } | \"$KIV\" > out.txt");
    ASSERT_EQ(Ended(), 0) << session->Everything();
    std::string all = ReadText(dir / "out.txt");
    size_t listing = all.find("Listing modes."), creating = all.find("Creating screen."),
           ending = all.find("Ending ScreenMode.");
    ASSERT_NE(listing, std::string::npos) << all;
    ASSERT_NE(creating, std::string::npos) << all;
    ASSERT_NE(ending, std::string::npos) << all;
    EXPECT_LT(listing, creating);
    EXPECT_LT(creating, ending);
    EXPECT_FALSE(session->Alternate());
    ExpectSettingsAsBefore();
}

TEST_F(TermSession, DiagnosticLinesStayReadableInAFile) {
    // The picture goes to the terminal, the lines to the file, with no escape among them.
    Start("printf 'lq' | \"$KIV\" > out.txt");
    ASSERT_EQ(Ended(), 0) << session->Everything();
    std::string out = ReadText(dir / "out.txt");
    EXPECT_NE(out.find("Listing modes.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    ExpectSettingsAsBefore();
}

TEST_F(TermSession, CtrlCEndsTheRun) {
    Start("\"$KIV\"");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return PictureShown(); })) << session->Everything();
    session->Type("f");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return session->Alternate(); }));
    session->Key("C-c");
    EXPECT_EQ(Ended(), 0);
    EXPECT_FALSE(session->Alternate()) << "the alternate screen is left";
    ExpectSettingsAsBefore();
}

TEST_F(TermSession, SigtermEndsTheRun) {
    Start("sh -c 'echo $$ > kiv.pid; exec \"$0\"' \"$KIV\"");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return PictureShown(); })) << session->Everything();
    session->Type("f");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return session->Alternate(); }));
    pid_t pid = std::stoi(ReadText(dir / "kiv.pid"));
    ASSERT_GT(pid, 1);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(Ended(), 0);
    EXPECT_FALSE(session->Alternate());
    ExpectSettingsAsBefore();
}

TEST_F(TermSession, ATerminalThatGoesAwayEndsTheRun) {
    Start("sh -c 'echo $$ > kiv.pid; exec \"$0\" > out.txt' \"$KIV\"");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return PictureShown(); })) << session->Everything();
    pid_t pid = std::stoi(ReadText(dir / "kiv.pid"));
    ASSERT_GT(pid, 1);
    session->Kill(); // the pane's terminal hangs up under the running engine
    auto gone = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
    };
    EXPECT_TRUE(TmuxSession::WaitFor(gone)) << "kiv ends by itself";
    if (!gone())
        kill(pid, SIGKILL);
}

// Every signal that ends the process by default and can be caught (but the three the run
// ends on by itself) gives the terminal back, and the process still dies of it.
class TermSignal : public TermSession, public testing::WithParamInterface<int> {};

TEST_P(TermSignal, GivesTheTerminalBackAndStillKills) {
    const int sig = GetParam();
    Start(std::string(kDieOfSignals) + "sh -c 'echo $$ > kiv.pid; exec \"$0\"' \"$KIV\"");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return PictureShown(); })) << session->Everything();
    session->Type("f");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return session->Alternate(); }));
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return !session->CursorShown(); }))
        << "the picture hides the cursor";
    pid_t pid = Pid();
    ASSERT_GT(pid, 1);
    ASSERT_EQ(kill(pid, sig), 0);
    EXPECT_EQ(Ended(), 128 + sig) << "killed by " << strsignal(sig);
    ExpectTerminalAsBefore();
}

INSTANTIATE_TEST_SUITE_P(Fatal, TermSignal,
                         testing::Values(SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGPIPE,
                                         SIGALRM, SIGUSR1, SIGUSR2),
                         [](const testing::TestParamInfo<int> &p) {
                             return std::string(sigabbrev_np(p.param));
                         });

// The timer is loaded after the input has made the terminal raw; a timer image that crashes
// there, or calls exit, still leaves the terminal as it was.
TEST_F(TermSession, AnotherAddonCrashingAtLoadGivesTheTerminalBack) {
    const std::string image = std::string(KIV_TEST_ADDON_DIR) + "/crash_timer.so";
    ChildProcess::Result r =
        ChildProcess::Run({KIV_KIVREP, "register", "kiv.rep", image}, "", dir.string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    Start(std::string(kDieOfSignals) + "\"$KIV\"");
    EXPECT_EQ(Ended(), 128 + SIGSEGV) << session->Everything();
    ExpectTerminalAsBefore();
}

// The driver's thread overflows its stack inside an add-on: the guard's handler runs on the
// thread's signal stack and gives the terminal back; then quick_exit, which runs no
// destructors, does the same through the guard's at_quick_exit handler.
TEST_F(TermSession, AStackOverflowOrQuickExitInAnAddonGivesTheTerminalBack) {
    struct Case {
        const char *image;
        int status;
    };
    for (const Case &c : {Case{"overflow_timer", 128 + SIGSEGV}, Case{"quick_exit_timer", 4}}) {
        const std::string image = std::string(KIV_TEST_ADDON_DIR) + "/" + c.image + ".so";
        ChildProcess::Result r =
            ChildProcess::Run({KIV_KIVREP, "register", "kiv.rep", image}, "", dir.string());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        fs::remove(dir / "status");
        fs::remove(dir / "after.stty");
        session = std::make_unique<TmuxSession>(kCols, kRows);
        Start(std::string(kDieOfSignals) + "\"$KIV\"");
        EXPECT_EQ(Ended(), c.status) << c.image << ": " << session->Everything();
        ExpectTerminalAsBefore();
    }
}

TEST_F(TermSession, AnotherAddonCallingExitAtLoadGivesTheTerminalBack) {
    const std::string image = std::string(KIV_TEST_ADDON_DIR) + "/exit_timer.so";
    ChildProcess::Result r =
        ChildProcess::Run({KIV_KIVREP, "register", "kiv.rep", image}, "", dir.string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    Start("\"$KIV\"");
    EXPECT_EQ(Ended(), 3) << session->Everything();
    ExpectTerminalAsBefore();
}

// Deaths no handler in the process sees: the guardian process gives the terminal back. It
// does so in its own time, after the shell has seen kiv end, so the script notes the settings
// only once the test has seen the screen back (the guardian puts the settings back first).
class TermGuardian : public TermSession {
protected:
    void StartHeld(const std::string &command) {
        ASSERT_EQ(::mkfifo((dir / "go").c_str(), 0600), 0);
        Start(command + "; st=$?; read go < go; (exit $st)");
    }
    int EndedOnceTheScreenIsBack() {
        EXPECT_TRUE(TmuxSession::WaitFor([&] {
            return !session->Alternate() && session->CursorShown();
        })) << "the main screen and a cursor again: "
            << session->Everything();
        std::ofstream(dir / "go") << "\n";
        return Ended();
    }
};

TEST_F(TermGuardian, KillNineGivesTheTerminalBack) {
    StartHeld("sh -c 'echo $$ > kiv.pid; exec \"$0\"' \"$KIV\"");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return PictureShown(); })) << session->Everything();
    session->Type("f");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return session->Alternate(); }));
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return !session->CursorShown(); }));
    pid_t pid = Pid();
    ASSERT_GT(pid, 1);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_EQ(EndedOnceTheScreenIsBack(), 128 + SIGKILL);
    ExpectTerminalAsBefore();
}

// An add-on's thread with no signal stack overflowing, and _exit, which runs nothing.
TEST_F(TermGuardian, AnAddonsThreadOverflowingOrUnderscoreExitGivesTheTerminalBack) {
    struct Case {
        const char *image;
        int status;
    };
    for (const Case &c :
         {Case{"thread_overflow_timer", 128 + SIGSEGV}, Case{"underscore_exit_timer", 5}}) {
        SCOPED_TRACE(c.image);
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_EQ(ChildProcess::Run({KIV_KIVREP, "init", "kiv.rep"}, "", dir.string()).status, 0);
        const std::string image = std::string(KIV_TEST_ADDON_DIR) + "/" + c.image + ".so";
        ChildProcess::Result r = ChildProcess::Run(
            {KIV_KIVREP, "register", "kiv.rep", KIV_TERM_IMAGE, image}, "", dir.string());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        session = std::make_unique<TmuxSession>(kCols, kRows);
        StartHeld(std::string(kDieOfSignals) + "\"$KIV\"");
        EXPECT_EQ(EndedOnceTheScreenIsBack(), c.status) << session->Everything();
        ExpectTerminalAsBefore();
    }
}

// The guardian is there while kiv runs (a process of kiv's program with kiv's environment,
// which holds a mark of this test's), and gone after a normal end: not even a zombie is left.
TEST_F(TermGuardian, ANormalRunLeavesNoGuardianBehind) {
    const std::string mark = "KIV_TEST_MARK=" + dir.string();
    const fs::path program = fs::canonical(KIV_EXE);
    auto kivs = [&] {
        std::vector<pid_t> found;
        for (const fs::directory_entry &e : fs::directory_iterator("/proc")) {
            const std::string name = e.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::error_code failed;
            if (fs::read_symlink(e.path() / "exe", failed) != program || failed)
                continue;
            std::string env = std::string(1, '\0') + ReadText(e.path() / "environ");
            if (env.find(std::string(1, '\0') + mark + '\0') != std::string::npos)
                found.push_back(std::stoi(name));
        }
        return found;
    };
    Start("export " + mark + "; sh -c 'echo $$ > kiv.pid; exec \"$0\"' \"$KIV\"");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return PictureShown(); })) << session->Everything();
    const pid_t pid = Pid();
    ASSERT_GT(pid, 1);
    std::vector<pid_t> guardians;
    EXPECT_TRUE(TmuxSession::WaitFor([&] {
        guardians = kivs();
        guardians.erase(std::remove(guardians.begin(), guardians.end(), pid), guardians.end());
        return guardians.size() == 1;
    })) << "one guardian while kiv runs, not "
        << guardians.size();
    session->Type("q");
    EXPECT_EQ(Ended(), 0);
    ExpectTerminalAsBefore();
    for (pid_t guardian : guardians)
        EXPECT_TRUE(TmuxSession::WaitFor([&] {
            return !fs::exists("/proc/" + std::to_string(guardian));
        })) << "the guardian "
            << guardian << " is gone, reaped";
}

// Ctrl-Z in the term input, then kill -TSTP from outside: each time the shell gets the terminal
// as it was (settings, main screen, a cursor) while kiv is stopped, and after fg kiv takes it
// again: the whole terminal again, raw keys (q with no Enter ends it) and a whole picture. Then
// kill -STOP, which nothing in kiv can catch: the guardian sees kiv stopped and gives the
// terminal back in its place, and after fg (SIGCONT) the terminal is kiv's again all the same.
// The settings while stopped are noted once the test has seen the screen back.
TEST_F(TermSession, SuspendGivesTheTerminalBackAndFgTakesItAgain) {
    for (int n : {1, 2, 3})
        ASSERT_EQ(::mkfifo((dir / ("go" + std::to_string(n))).c_str(), 0600), 0);
    // With job control on, kiv is a job of its own; each stop notes the settings and waits.
    Start("set -m\n"
          "\"$KIV\" &\n"
          "echo $! > kiv.pid\n"
          "fg %1; st=$?\n"
          "n=0\n"
          "while { [ $st -eq 148 ] || [ $st -eq 147 ]; } && [ $n -lt 3 ]; do n=$((n+1)); "
          ": > stopped$n; read go < go$n; stty -g > during$n.stty; fg %1; st=$?; done\n"
          "(exit $st)");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return PictureShown(); })) << session->Everything();
    session->Type("f");
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return session->Alternate() && PictureShown(); }));
    auto colouredRows = [&] {
        int count = 0;
        for (const std::string &row : session->Rows(true))
            count += row.find("48;") != std::string::npos;
        return count;
    };
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return colouredRows() >= 11; }));
    const int picture = colouredRows();
    const pid_t pid = Pid();
    ASSERT_GT(pid, 0);
    for (int n : {1, 2, 3}) {
        const std::string what = n == 1 ? "Ctrl-Z" : n == 2 ? "kill -TSTP" : "kill -STOP";
        if (n == 1)
            session->Key("C-z");
        else
            ASSERT_EQ(::kill(pid, n == 2 ? SIGTSTP : SIGSTOP), 0);
        ASSERT_TRUE(TmuxSession::WaitFor([&] {
            return fs::exists(dir / ("stopped" + std::to_string(n)));
        })) << what
            << ": " << session->Everything();
        EXPECT_TRUE(TmuxSession::WaitFor([&] {
            return !session->Alternate() && session->CursorShown();
        })) << what
            << ": the shell's screen and cursor while stopped";
        std::ofstream(dir / ("go" + std::to_string(n))) << "\n"; // fg
        EXPECT_TRUE(TmuxSession::WaitFor([&] {
            return session->Alternate() && !session->CursorShown() && colouredRows() == picture;
        })) << what
            << ": after fg, the whole picture on the whole terminal again";
        EXPECT_EQ(ReadText(dir / ("during" + std::to_string(n) + ".stty")),
                  ReadText(dir / "before.stty"))
            << what << ": the shell's settings while stopped";
    }
    session->Type("q");
    EXPECT_EQ(Ended(), 0) << "q, with no Enter: the keys are raw again";
    ExpectTerminalAsBefore();
}

} // namespace
