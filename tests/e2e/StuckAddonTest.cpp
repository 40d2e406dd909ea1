//===- tests/e2e/StuckAddonTest.cpp - A call that never returns cannot make kiv deaf ---===//
// The scripted screen sticks in one call. The first end signal asks the driver to end, as
// always; a second one (or the grace period after the first) ends the process without it,
// with 128 + the signal and a line naming the call that did not return.
//===----------------------------------------------------------------------===//
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/KivProcess.h"
#include "tests/support/Waiting.h"

namespace {

class StuckAddon : public KivProcess {};

std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct StuckCase {
    const char *stuck;     // KIV_TEST_STUCK
    const char *keys;      // KIV_TEST_KEYS
    const char *waitFor;   // the log line that shows the call under way
    std::vector<int> sent; // signals, in turn (two of a kind might merge into one)
    int status;            // 128 + the last signal that counted
    const char *didNotReturn;
};

const StuckCase kCases[] = {
    {"screen DrawFrame",
     "",
     "screen DrawFrame",
     {SIGINT, SIGTERM},
     128 + SIGTERM,
     "the screen's DrawFrame did not return"},
    {"screen Attach",
     "",
     "screen Attach hub=global sink=yes id=",
     {SIGTERM, SIGHUP},
     128 + SIGHUP,
     "making and attaching the components did not return"},
    {"screen destroy",
     "q",
     "screen destroyed",
     {SIGHUP, SIGINT},
     128 + SIGINT,
     "releasing the components did not return"},
    // One signal only: the grace period ends it.
    {"screen DrawFrame",
     "",
     "screen DrawFrame",
     {SIGTERM},
     128 + SIGTERM,
     "the screen's DrawFrame did not return"},
};

TEST_F(StuckAddon, ASecondSignalOrTheGraceEndsTheProcess) {
    MakeRepository();
    for (const StuckCase &c : kCases) {
        const std::string what =
            std::string(c.stuck) + ", " + std::to_string(c.sent.size()) + " signal(s)";
        env.clear();
        std::filesystem::remove(dir + "/calls.log");
        Env("KIV_TEST_STUCK", c.stuck);
        Env("KIV_TEST_KEYS", c.keys);
        Start();
        // Some line of the log starts with waitFor (the Attach line ends in the caller's id).
        bool underWay = ostest::Eventually([&] {
            for (const std::string &line : ReadLog())
                if (line.rfind(c.waitFor, 0) == 0)
                    return true;
            return false;
        });
        ASSERT_TRUE(underWay) << what;
        for (size_t i = 0; i < c.sent.size(); ++i) {
            Signal(c.sent[i]);
            // The first is heard: kiv says it waits, and the second comes after that.
            if (i + 1 < c.sent.size()) {
                ASSERT_TRUE(ostest::Eventually([&] {
                    return Slurp(dir + "/stderr.txt").find("kiv: ending: waiting for") !=
                           std::string::npos;
                })) << what;
            }
        }
        Finished f = Finish();
        EXPECT_EQ(f.status, c.status) << what << ": " << f.err;
        EXPECT_NE(f.err.find(c.didNotReturn), std::string::npos) << what << ": " << f.err;
        const std::string call(c.didNotReturn,
                               std::strlen(c.didNotReturn) - std::strlen(" did not return"));
        EXPECT_NE(f.err.find("kiv: ending: waiting for " + call + " to return"), std::string::npos)
            << what << ": " << f.err;
    }
}

} // namespace
