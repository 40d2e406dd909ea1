//===- tests/reload/TermReloadTest.cpp - Reloads of the term add-on in a real terminal ---===//
// kiv --reload with copies of the bundled term and timer images, in a tmux pane: a new build
// of term (screen and keyboard in one image) takes the terminal over from the old one, and a
// build that crashes in the middle of a reload still leaves the terminal as it was.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/FileText.h"
#include "tests/support/TmuxSession.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCols = 100, kRows = 30;

// Copies kiv left in its own temporary folder.
size_t CopiesLeft(const fs::path &tmp) {
    size_t left = 0;
    for (const auto &e : fs::directory_iterator(tmp))
        if (e.path().filename().string().rfind("kiv-reload-", 0) == 0)
            ++left;
    return left;
}

class TermReload : public testing::Test {
protected:
    void SetUp() override {
        if (TmuxSession::Program().empty())
            GTEST_SKIP() << "tmux is not installed (scripts/deps.sh lists it)";
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = fs::temp_directory_path() /
              ("kiv-term-reload-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir / "tmp");
        fs::copy_file(KIV_TERM_IMAGE, dir / "term.so");
        fs::copy_file(KIV_TIMER_IMAGE, dir / "timer.so");
        ASSERT_EQ(ChildProcess::Run({KIV_KIVREP, "init", "kiv.rep"}, "", dir.string()).status, 0);
        ChildProcess::Result r = ChildProcess::Run(
            {KIV_KIVREP, "register", "kiv.rep", "term.so", "timer.so"}, "", dir.string());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        session = std::make_unique<TmuxSession>(kCols, kRows);
        std::ofstream script(dir / "session.sh");
        script << "cd '" << dir.string() << "'\n"
               << "stty -g > before.stty\n"
               << "ulimit -c 0\n"
               << "export TMPDIR='" << (dir / "tmp").string() << "'\n"
               << "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0\" "
                  "TSAN_OPTIONS=\"${TSAN_OPTIONS:+$TSAN_OPTIONS:}handle_segv=0\"\n"
               << "sh -c 'echo $$ > kiv.pid; exec \"$0\" --reload 2> err.txt' '" << KIV_EXE << "'\n"
               << "echo $? > status.tmp && mv status.tmp status\n"
               << "stty -g > after.tmp && mv after.tmp after.stty\n"
               << "exec sleep 600\n";
        script.close();
        ASSERT_TRUE(session->Start((dir / "session.sh").string()));
    }
    void TearDown() override {
        session.reset();
        if (!dir.empty() && !HasFailure())
            fs::remove_all(dir);
    }

    bool PictureShown() {
        std::vector<std::string> rows = session->Rows(true);
        return !rows.empty() && (rows[0].find("48;2;") != std::string::npos ||
                                 rows[0].find("48;5;") != std::string::npos);
    }
    // A new build of name put in place by rename: the same bytes under a new file.
    void PutAgain(const std::string &name, const std::string &from) {
        fs::copy_file(from, dir / (name + ".new"), fs::copy_options::overwrite_existing);
        fs::rename(dir / (name + ".new"), dir / name);
    }
    int Ended() {
        if (!TmuxSession::WaitFor([&] { return fs::exists(dir / "status"); }))
            return -1;
        TmuxSession::WaitFor([&] { return fs::exists(dir / "after.stty"); });
        return std::stoi(ReadText(dir / "status"));
    }
    void ExpectTerminalAsBefore() {
        const std::string whole = "0-" + std::to_string(kRows - 1);
        TmuxSession::WaitFor([&] {
            return !session->Alternate() && session->CursorShown() &&
                   session->ScrollRegion() == whole;
        });
        EXPECT_EQ(ReadText(dir / "after.stty"), ReadText(dir / "before.stty"))
            << "the terminal's settings are put back";
        EXPECT_FALSE(session->Alternate()) << "the alternate screen is left";
        EXPECT_TRUE(session->CursorShown()) << "the cursor is shown again";
        EXPECT_EQ(session->ScrollRegion(), whole);
    }

    fs::path dir;
    std::unique_ptr<TmuxSession> session;
};

TEST_F(TermReload, ANewBuildTakesTheTerminalAndItsKeys) {
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return PictureShown(); })) << session->Everything();
    const std::string reloaded = "kiv: reload of " + (dir / "term.so").string() + ": reloaded\n";
    for (int n = 1; n <= 3; ++n) {
        PutAgain("term.so", KIV_TERM_IMAGE);
        std::string all;
        for (int i = 0; i < n; ++i)
            all += reloaded;
        ASSERT_TRUE(TmuxSession::WaitFor([&] { return ReadText(dir / "err.txt") == all; }))
            << ReadText(dir / "err.txt");
        ASSERT_TRUE(TmuxSession::WaitFor([&] { return PictureShown(); }));
    }
    // Only the newest keyboard reads the terminal: q reaches it and ends the run.
    session->Type("q");
    EXPECT_EQ(Ended(), 0) << session->Everything();
    ExpectTerminalAsBefore();
    EXPECT_EQ(CopiesLeft(dir / "tmp"), 0u);
}

TEST_F(TermReload, ACrashInTheMiddleOfAReloadGivesTheTerminalBack) {
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return PictureShown(); })) << session->Everything();
    // This timer build crashes when it is asked for its class: after the copy was loaded,
    // before anything was switched.
    PutAgain("timer.so", std::string(KIV_TEST_ADDON_DIR) + "/crash_timer.so");
    EXPECT_EQ(Ended(), 128 + SIGSEGV) << session->Everything();
    ExpectTerminalAsBefore();
    EXPECT_EQ(CopiesLeft(dir / "tmp"), 0u) << "the copy went with the crash";
}

} // namespace
