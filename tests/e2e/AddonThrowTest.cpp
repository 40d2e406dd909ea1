//===- tests/e2e/AddonThrowTest.cpp - An exception from an add-on is that call's failure ---===//
// Each scripted call throws in turn: at the start the run fails with status 1 and one line
// naming the call and the exception's text; during the run the call counts as failed, the
// exception is told on standard error and the run ends or goes on as for any failure of it.
// Never std::terminate.
//===----------------------------------------------------------------------===//
#include <string>
#include <vector>

#include "tests/support/KivProcess.h"

namespace {

class AddonThrow : public KivProcess {};

struct ThrowCase {
    const char *call; // "<who> <call>", as KIV_TEST_THROW takes it
    int status;       // 1: the start fails; 0: the run goes on and ends on q
    const char *told; // on standard error
    const char *out;  // on standard output, or ""
};

const ThrowCase kCases[] = {
    {"timer construct", 1, "CreateInstance threw: scripted timer construct threw", ""},
    {"timer Attach", 1, "did not start: Could not attach component: Attach threw: scripted timer",
     ""},
    {"input construct", 1, "CreateInstance threw: scripted input construct threw", ""},
    {"input Attach", 1, "the input component of image", ""},
    {"screen construct", 1, "CreateInstance threw: scripted screen construct threw", ""},
    {"screen Attach", 1, "Attach threw: scripted screen Attach threw", ""},
    {"screen SetName", 0, "kiv: the screen's SetName threw: scripted screen SetName threw", ""},
    {"screen GetModes", 0, "kiv: the screen's GetModes threw", "Not a supported mode"},
    {"screen SetMode", 0, "kiv: the screen's SetMode threw", ""},
    {"screen InitMode", 0, "kiv: the screen's InitMode threw", ""},
    {"screen BeginFrame", 0, "kiv: the screen's BeginFrame threw", ""},
    {"screen Clear", 0, "kiv: the screen's Clear threw", "Could not Clear"},
    {"screen DrawFrame", 0, "kiv: the screen's DrawFrame threw", ""},
    {"screen SwapBuffers", 0, "kiv: the screen's SwapBuffers threw", "Could not swap buffers"},
    {"screen EnableOption", 0, "kiv: the screen's EnableOption threw", ""},
};

TEST_F(AddonThrow, EachCallThatThrowsIsThatCallsFailure) {
    MakeRepository();
    for (const ThrowCase &c : kCases) {
        env.clear();
        Env("KIV_TEST_THROW", c.call);
        Env("KIV_TEST_KEYS", "v~300;q");
        Finished f = Run();
        EXPECT_EQ(f.status, c.status) << c.call << ": " << f.err;
        EXPECT_NE(f.err.find(c.told), std::string::npos) << c.call << ": " << f.err;
        EXPECT_EQ(f.err.find("terminate called"), std::string::npos) << c.call << ": " << f.err;
        EXPECT_NE(f.out.find(c.out), std::string::npos) << c.call << ": " << f.out;
        if (c.status == 1) {
            EXPECT_EQ(f.err.rfind("kiv: could not start: ", 0), 0u) << c.call << ": " << f.err;
            EXPECT_EQ(f.err.find('\n'), f.err.size() - 1) << c.call << ": one line: " << f.err;
        }
    }
}

// An input whose Attach answers false never reads a key: the start fails and says why.
TEST_F(AddonThrow, AnInputThatWillNotAttachFailsTheStart) {
    MakeRepository();
    Env("KIV_TEST_FALSE", "input Attach");
    Env("KIV_TEST_KEYS", "q");
    Finished f = Run();
    EXPECT_EQ(f.status, 1) << f.err;
    EXPECT_NE(f.err.find("the input component of image"), std::string::npos) << f.err;
    EXPECT_NE(f.err.find("did not start: Could not attach component: Attach answered false"),
              std::string::npos)
        << f.err;
    EXPECT_EQ(Find(f.log, "screen SetName Ri3D"), f.log.size()) << "the driver never ran";
}

} // namespace
