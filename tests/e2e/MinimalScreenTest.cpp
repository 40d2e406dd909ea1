//===- tests/e2e/MinimalScreenTest.cpp - The SDK's minimal screen under the real kiv ---===//
// The example screen, a handful of overrides on GScreenBase, with the scripted input and
// timer: mode 1 starts by itself, the keys list, end and quit, and the screen's own lines go
// to standard error while standard output keeps the host's fixed lines.
//===----------------------------------------------------------------------===//
#include <string>

#include <kiv/kiv.h>

#include "kiv/persist/GRepository.h"
#include "tests/support/KivProcess.h"

namespace {

std::string Addon(const char *name) {
    return std::string(KIV_TEST_ADDON_DIR) + "/" + name + ".so";
}

std::string Listing(int i, const char *name, int width, int height) {
    return "ScreenMode number:" + std::to_string(i) + "\nDeviceID: 0\nMonitorID: 0\nName: " + name +
           "\nWidth: " + std::to_string(width) + "\nHeight: " + std::to_string(height) +
           "\nColor Depth: 32\nZ Depth: 0\nAccum Depth: 0\nStencil Depth: 0\n\n\n";
}

class MinimalScreen : public KivProcess {
protected:
    void SetUp() override {
        KivProcess::SetUp();
        MakeRepository({{CLSID_GScreen, Addon("minimal_screen")},
                        {CLSID_GInput, Addon("script_input")},
                        {CLSID_GTimer, Addon("script_timer")}});
    }
};

TEST_F(MinimalScreen, RunsUnderKivFromModeOneToQuit) {
    // Pauses only keep the keys apart: the end of a mode must be carried out before the quit.
    Env("KIV_TEST_KEYS", "~300;l~300;e~300;0~300;q");
    Finished f = Run();
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, "Listing modes.\n" + Listing(0, "small", 320, 240) +
                         Listing(1, "large", 640, 480) + "Ending ScreenMode.\nCreating screen.\n");
    // Mode 1 started with no key, then mode 0 by its key.
    const size_t large = f.err.find("minimal screen: large started\n");
    const size_t shown = f.err.find(" frames shown\n");
    const size_t small = f.err.find("minimal screen: small started\n");
    ASSERT_NE(large, std::string::npos) << f.err;
    ASSERT_NE(shown, std::string::npos) << f.err;
    ASSERT_NE(small, std::string::npos) << f.err;
    EXPECT_LT(large, shown);
    EXPECT_LT(shown, small);
    const size_t count = f.err.rfind(' ', shown - 1);
    EXPECT_GT(std::stoul(f.err.substr(count + 1, shown - count - 1)), 0u)
        << "frames were drawn while mode 1 ran: " << f.err;
}

} // namespace
