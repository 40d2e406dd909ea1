//===- tests/reload/WindowReloadTest.cpp - Reloads of the window add-on on an X server ---===//
// kiv --reload with a copy of the bundled window image on an Xvfb of the test's own: each new
// build renamed into place is taken, its window comes up again, and the run ends as usual.
//===----------------------------------------------------------------------===//
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kiv/components/ComponentIds.h"
#include "tests/support/FileText.h"
#include "tests/support/KivProcess.h"
#include "tests/support/TmuxSession.h"
#include "tests/support/XServer.h"

namespace fs = std::filesystem;

namespace {

class WindowReload : public KivProcess {
protected:
    void SetUp() override {
        KivProcess::SetUp();
        for (const char *p : {"Xvfb", "xdotool"})
            if (FindProgram(p).empty())
                GTEST_SKIP() << p << " is not installed (scripts/deps.sh lists it)";
        ASSERT_TRUE(x.Start()) << "Xvfb did not start";
        Env("DISPLAY", x.Display());
        Env("LSAN_OPTIONS", std::string("suppressions=") + KIV_SUPPRESSIONS_DIR +
                                "/window.lsan.supp:print_suppressions=0");
#ifdef __SANITIZE_ADDRESS__
        // As the window session tests do: Mesa's driver loaded from the start stays.
        for (const char *driver :
             {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"})
            if (access(driver, R_OK) == 0) {
                preload.push_back(driver);
                break;
            }
        const char *asan = std::getenv("ASAN_OPTIONS");
        Env("ASAN_OPTIONS",
            std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0");
#endif
#ifdef __SANITIZE_THREAD__
        // Mesa's software rasterizer threads sync in code the race detector cannot see; drawn on
        // the calling thread, the driver starts none.
        Env("LP_NUM_THREADS", "0");
#endif
    }
    void TearDown() override {
        KivProcess::TearDown();
        x.Stop();
    }
    bool WindowUp() {
        return !x.Client({"xdotool", "search", "--name", "Ri3D"}).out.empty();
    }

    XServer x;
};

TEST_F(WindowReload, EachNewBuildIsTakenAndItsWindowComesUp) {
    const std::string image = dir + "/window.so", tmp = dir + "/tmp";
    fs::copy_file(KIV_WINDOW_IMAGE, image);
    fs::create_directories(tmp);
    MakeRepository(
        {{CLSID_GScreen, image}, {CLSID_GInput, image}, {CLSID_GTimer, KIV_TIMER_IMAGE}});
    Env("TMPDIR", tmp);
    args = {"--reload"};
    Start();
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return WindowUp(); }));
    const std::string reloaded = "kiv: reload of " + image + ": reloaded\n";
    std::string expected;
    for (int n = 1; n <= 3; ++n) {
        fs::copy_file(KIV_WINDOW_IMAGE, image + ".new");
        fs::rename(image + ".new", image);
        expected += reloaded;
        ASSERT_TRUE(TmuxSession::WaitFor([&] { return ReadText(dir + "/stderr.txt") == expected; }))
            << ReadText(dir + "/stderr.txt");
        ASSERT_TRUE(TmuxSession::WaitFor([&] { return WindowUp(); }));
    }
    Signal(SIGTERM);
    Finished f = Finish();
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.err, expected);
    EXPECT_TRUE(fs::is_empty(tmp)) << "no copy is left";
}

} // namespace
