//===- tests/e2e/HostRunTest.cpp - Whole runs of kiv with scripted components ---===//
// Keys come from the scripted input, so every run is a script: a pause to let the first mode
// start, the keys with pauses between them, and mostly a final q.
//===----------------------------------------------------------------------===//
#include <signal.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/KivProcess.h"
#include "tests/support/ProcessorTime.h"

namespace {

// The whole line is compared, so a change in the identifier the screen is attached with fails the
// tests that use it.
const std::string kScreenAttach =
    "screen Attach hub=global sink=yes id=72150885-1b5211d3-bae000a0-c9b7cf19";
// The four calls of one successful frame, in order.
// NormalRunStartsModeOneDrawsAndReleasesEverything uses the list as a repeating pattern, so its
// length matters as well as its content.
const std::vector<std::string> kFrame = {"screen BeginFrame", "screen Clear ok", "screen DrawFrame",
                                         "screen SwapBuffers ok"};

// Builds the text that a listing gives for scripted mode i. Mode 1, for example, has monitor -2,
// name mode1, width 640 + 160 = 800 and height 480 + 120 = 600. Two blank lines end each mode.
std::string ModeListing(int i) {
    std::string n = std::to_string(i);
    return "ScreenMode number:" + n + "\nDeviceID: " + n + "\nMonitorID: -" +
           std::to_string(i + 1) + "\nName: mode" + n +
           "\nWidth: " + std::to_string(640 + 160 * i) +
           "\nHeight: " + std::to_string(480 + 120 * i) +
           "\nColor Depth: 32\nZ Depth: 24\nAccum Depth: 16\nStencil Depth: 8\n\n\n";
}
const std::string kListingTwo = "Listing modes.\n" + ModeListing(0) + ModeListing(1);

// What one load of an unlisted component prints, innermost step first. A run that misses several
// components prints the block once for each of them.
const std::string kNotListed =
    "GCore::LoadRegisteredComponent: GComponent not found in GRepository.\n"
    "GCore::LoadFactory - LoadRegisteredComponent failed.\n"
    "GCore::LoadComponent - LoadFactory failed.\n";

std::string Times(int n, const std::string &text) {
    std::string all;
    for (int i = 0; i < n; ++i)
        all += text;
    return all;
}

// Whether wanted occurs in log in this order, other lines between allowed.
testing::AssertionResult InOrder(const std::vector<std::string> &log,
                                 const std::vector<std::string> &wanted) {
    // The search resumes one line past the previous match, so a line wanted twice must occur
    // twice. DigitInRange relies on this: its second "screen InitMode ok" cannot be met by the
    // first start. Find answers the log's size when nothing matches.
    size_t at = 0;
    for (const std::string &w : wanted) {
        size_t found = Find(log, w, at);
        if (found == log.size())
            return testing::AssertionFailure() << "missing, in order: \"" << w << "\"";
        at = found + 1;
    }
    return testing::AssertionSuccess();
}

bool StartsWith(const std::string &s, const std::string &prefix) {
    // A string shorter than the prefix compares as unequal, so it needs no length check of its
    // own.
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Every component the run loaded was released, the timer first and the screen last.
void ExpectAllReleased(const std::vector<std::string> &log) {
    size_t timer = Find(log, "timer destroyed"), input = Find(log, "input destroyed"),
           screen = Find(log, "screen destroyed");
    // Leaves only this helper when it fails; the calling test carries on.
    ASSERT_LT(screen, log.size()) << "the screen was never released";
    EXPECT_LT(timer, input) << "the timer goes first";
    EXPECT_LT(input, screen) << "the screen goes with the receiver, last";
    // The comparisons above already require each of the three lines to be present, as a missing
    // one would be found at the log's size. A sum of 3 therefore means that each component was
    // destroyed exactly once.
    EXPECT_EQ(Count(log, "timer destroyed") + Count(log, "input destroyed") +
                  Count(log, "screen destroyed"),
              3u);
}

class HostRun : public KivProcess {};

TEST_F(HostRun, NormalRunStartsModeOneDrawsAndReleasesEverything) {
    MakeRepository();
    // The script pauses first so that frames are drawn before q arrives; without the pause the run
    // could end before there is a whole frame to check.
    Env("KIV_TEST_KEYS", "~400;q");
    Finished f = Run();
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "");

    ASSERT_GE(f.log.size(), 5u);
    // Loading order, then the driver's second Attach of the timer and the name.
    EXPECT_EQ(f.log[0], kScreenAttach);
    EXPECT_EQ(f.log[1], "input Attach hub=global sink=yes");
    EXPECT_EQ(f.log[2], "timer Attach hub=global");
    // The second attach comes from the driver and not from loading. Runs whose driver never starts
    // show just one, which TellsTheFirstFailureAndEnds counts on.
    EXPECT_EQ(f.log[3], "timer Attach hub=global");
    EXPECT_EQ(f.log[4], "screen SetName Ri3D");

    std::vector<std::string> screen = Only(f.log, "screen ");
    std::vector<std::string> start = {kScreenAttach,        "screen SetName Ri3D",
                                      "screen GetModes",    "screen SetMode 1 mode1 800x600 flag=1",
                                      "screen InitMode ok", "screen SetModeOption 0"};
    // Demands at least 11 lines: 6 for the start, 4 for one frame and the final "screen
    // destroyed". It also keeps the range of six below inside the vector and the unsigned
    // subtraction from wrapping.
    ASSERT_GT(screen.size(), start.size() + kFrame.size());
    EXPECT_EQ(std::vector<std::string>(screen.begin(), screen.begin() + 6), start);
    // Nothing but whole frames from then on.
    size_t frames = screen.size() - 1 - start.size();
    // With 27 screen lines, for example, 27 - 1 - 6 = 20 remain, which is five whole frames. A
    // remainder would mean that the run stopped in the middle of a frame.
    EXPECT_EQ(frames % kFrame.size(), 0u);
    for (size_t i = start.size(); i + 1 < screen.size(); ++i)
        ASSERT_EQ(screen[i], kFrame[(i - start.size()) % kFrame.size()]) << "line " << i;
    EXPECT_EQ(screen.back(), "screen destroyed");

    EXPECT_EQ(Only(f.log, "timer "),
              (std::vector<std::string>{"timer Attach hub=global", "timer Attach hub=global",
                                        "timer destroyed"}));
    // 113 is the character code of q, so this ties the end of the run to the key that was sent.
    EXPECT_TRUE(InOrder(f.log, {"input Store 2,1,113", "input destroyed"}));
    ExpectAllReleased(f.log);
}

// Ticks are wanted only while a mode runs: the driver takes the timer's hub away when the
// mode ends, or when none could start, and gives it back with the next mode.
TEST_F(HostRun, TheTimerHasTheHubOnlyWhileAModeRuns) {
    MakeRepository();
    Env("KIV_TEST_SCREEN_MODES", "2");
    // Mode 1 starts by itself, e ends it, 0 starts mode 0 and q quits. The timer's five lines
    // follow from that: two attaches at the start, none on e, global on 0, then its release.
    // Quitting while a mode runs adds no hub=none line.
    Env("KIV_TEST_KEYS", "~300;e~300;0~300;q");
    Finished f = Run();
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(Only(f.log, "timer "),
              (std::vector<std::string>{"timer Attach hub=global", "timer Attach hub=global",
                                        "timer Attach hub=none", "timer Attach hub=global",
                                        "timer destroyed"}));
    // The order counts here: the hub goes after the reset has worked, and it returns only after
    // the next mode has been initialised.
    EXPECT_TRUE(InOrder(f.log, {"screen InitMode ok", "screen ResetMode ok",
                                "timer Attach hub=none", "screen SetMode 0 mode0 640x480 flag=0",
                                "screen InitMode ok", "timer Attach hub=global"}));
    ExpectAllReleased(f.log);
}

TEST_F(HostRun, TheTimerHasNoHubWhenTheFirstModeCannotStart) {
    MakeRepository();
    // With no modes at all the hub is taken away without any ResetMode before it, since no mode
    // ever ran.
    Env("KIV_TEST_SCREEN_MODES", "0");
    Env("KIV_TEST_KEYS", "~300;q");
    Finished f = Run();
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(Only(f.log, "timer "),
              (std::vector<std::string>{"timer Attach hub=global", "timer Attach hub=global",
                                        "timer Attach hub=none", "timer destroyed"}));
    ExpectAllReleased(f.log);
}

// A timer that does not answer IID_IGTimerRests may not expect null: it keeps its hub.
TEST_F(HostRun, ATimerThatDoesNotRestKeepsItsHub) {
    MakeRepository();
    Env("KIV_TEST_SCREEN_MODES", "2");
    Env("KIV_TEST_TIMER_KEEPS_HUB", "1");
    // The same script as in TheTimerHasTheHubOnlyWhileAModeRuns, so the missing hub=none and third
    // hub=global lines are due to the timer alone.
    Env("KIV_TEST_KEYS", "~300;e~300;0~300;q");
    Finished f = Run();
    EXPECT_EQ(f.status, 0);
    EXPECT_TRUE(InOrder(f.log, {"screen ResetMode ok", "screen SetMode 0 mode0 640x480 flag=0"}));
    EXPECT_EQ(Only(f.log, "timer "),
              (std::vector<std::string>{"timer Attach hub=global", "timer Attach hub=global",
                                        "timer destroyed"}));
    ExpectAllReleased(f.log);
}

struct KeyCase {
    const char *name;
    // Mode 1 is asked for at the start of every run, so a case with fewer than 2 modes has "Not a
    // supported mode" at the head of its expected output.
    int modes;
    // Goes between two pauses in the script. Within it ~n; is a pause, #n; a key given by its
    // number and *...; a raw transmission; other characters are plain keys.
    std::string keys;
    std::string out;
    std::vector<std::string> inOrder;        // screen calls that must come in this order
    std::vector<std::string> absentPrefixes; // screen calls that must not come at all
    std::string idleAfter;                   // no frame after this call, if given
};

// The test framework finds this function by argument type and uses it in its messages; otherwise
// it would print the bytes of the struct.
void PrintTo(const KeyCase &c, std::ostream *os) {
    *os << c.name;
}

class HostKeys : public KivProcess, public testing::WithParamInterface<KeyCase> {};

TEST_P(HostKeys, KeyHasItsEffect) {
    const KeyCase &c = GetParam();
    MakeRepository();
    Env("KIV_TEST_SCREEN_MODES", std::to_string(c.modes));
    // The first pause lets the starting mode come up before the keys, and the second gives the
    // last key time to show in the log before q ends the run.
    Env("KIV_TEST_KEYS", "~300;" + c.keys + "~300;q");
    Finished f = Run();
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, c.out);
    std::vector<std::string> screen = Only(f.log, "screen ");
    EXPECT_TRUE(InOrder(screen, c.inOrder));
    // Matching is by prefix, and the space matters. "screen SetMode" also forbids "screen
    // SetModeOption 0", while "screen SetMode 0" does not. ListNoModes uses the broad form and
    // OtherKeysDoNothing the narrow one.
    for (const std::string &absent : c.absentPrefixes)
        for (const std::string &line : screen)
            EXPECT_FALSE(StartsWith(line, absent)) << line;
    // The search for a later frame starts at the first occurrence of the named call, so idleAfter
    // should be a line that occurs once in the case.
    if (!c.idleAfter.empty()) {
        size_t at = Find(screen, c.idleAfter);
        ASSERT_LT(at, screen.size());
        EXPECT_EQ(Find(screen, "screen BeginFrame", at), screen.size())
            << "frames after " << c.idleAfter;
    }
    ExpectAllReleased(f.log);
}

const std::string kStartOne = "screen SetMode 1 mode1 800x600 flag=1";

// A digit key picks the mode numbered by its code minus 48, so "3" (51) is mode 3, refused when
// the modes are 0 to 2. Key 304 is mode 256, sized 640 + 160 * 256 = 41600 by 480 + 120 * 256 =
// 31200. Cut to one byte, 304 would be 48, the key "0", which is why Key304Refused forbids mode 0.
// "Creating screen." is printed before the mode is checked. In IgnoredTransmissions, 101 and 113
// are the codes of e and q. The names become part of the test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Keys, HostKeys,
    testing::Values(
        KeyCase{"ListTwoModes", 2, "l", kListingTwo, {"screen InitMode ok"}, {}, ""},
        // The first turn asks for mode 1 whatever the screen offers.
        KeyCase{
            "OneModeFirstTurnRefused",
            1,
            "0",
            "Not a supported mode\nCreating screen.\n",
            {"screen SetMode 0 mode0 640x480 flag=0", "screen InitMode ok", "screen BeginFrame"},
            {"screen SetMode 1"},
            ""},
        KeyCase{"ListNoModes",
                0,
                "l",
                "Not a supported mode\nListing modes.\n",
                {},
                {"screen SetMode", "screen InitMode", "screen BeginFrame"},
                ""},
        KeyCase{"EndMode",
                2,
                "e",
                "Ending ScreenMode.\n",
                {"screen InitMode ok", "screen SetModeOption 0", "screen BeginFrame",
                 "screen ResetMode ok"},
                {},
                "screen ResetMode ok"},
        KeyCase{"OptionOnThenEnd",
                2,
                "f~200;e",
                "Ending ScreenMode.\n",
                {"screen InitMode ok", "screen SetModeOption 0", "screen DrawFrame",
                 "screen SetModeOption 1", "screen SwapBuffers ok", "screen SetModeOption 0",
                 "screen ResetMode ok"},
                {},
                "screen ResetMode ok"},
        KeyCase{"OptionWhileIdleGoesToNextMode",
                2,
                "e~200;f~200;0",
                "Ending ScreenMode.\nCreating screen.\n",
                {"screen ResetMode ok", "screen SetMode 0 mode0 640x480 flag=0",
                 "screen InitMode ok", "screen SetModeOption 1", "screen BeginFrame"},
                {},
                ""},
        KeyCase{"OptionOnThenOff",
                2,
                "f~200;w",
                "",
                {"screen InitMode ok", "screen SetModeOption 0", "screen SetModeOption 1",
                 "screen SetModeOption 0"},
                {"screen ResetMode"},
                ""},
        KeyCase{"EnableOption",
                2,
                "v",
                "",
                {"screen InitMode ok", "screen EnableOption 1"},
                {},
                ""},
        KeyCase{"DigitInRange",
                2,
                "0",
                "Creating screen.\n",
                {kStartOne, "screen InitMode ok", "screen SetMode 0 mode0 640x480 flag=0",
                 "screen InitMode ok", "screen BeginFrame"},
                {},
                ""},
        KeyCase{"ThreeOfFourModes",
                4,
                "3",
                "Creating screen.\n",
                {kStartOne, "screen SetMode 3 mode3 1120x840 flag=3", "screen InitMode ok"},
                {},
                ""},
        KeyCase{"ThreeOfThreeModes",
                3,
                "3",
                "Creating screen.\nNot a supported mode\n",
                {kStartOne},
                {"screen SetMode 3"},
                ""},
        KeyCase{"Key304Refused",
                2,
                "#304;",
                "Creating screen.\nNot a supported mode\n",
                {kStartOne},
                {"screen SetMode 256", "screen SetMode 0"},
                ""},
        KeyCase{"Key304IsMode256",
                257,
                "#304;",
                "Creating screen.\n",
                {kStartOne, "screen SetMode 256 mode256 41600x31200 flag=0", "screen InitMode ok"},
                {},
                ""},
        // Wrong codes, no key, console and tick kinds, world codes that do not end: nothing
        // happens, and the listing after them shows the loop still runs.
        KeyCase{"IgnoredTransmissions",
                2,
                "*2,0,101;*2,1;*1,0,101;*3,0,113;*0,0;*0,1;*0,4;~200;l",
                kListingTwo,
                {"screen InitMode ok"},
                {"screen ResetMode", "screen EnableOption"},
                ""},
        KeyCase{"OtherKeysDoNothing",
                2,
                "aZ#0;#-1;#65536;",
                "",
                {"screen InitMode ok"},
                {"screen ResetMode", "screen EnableOption", "screen SetMode 0"},
                ""}),
    [](const testing::TestParamInfo<KeyCase> &p) { return std::string(p.param.name); });

TEST_F(HostRun, WorldTransmissionCodeTwoEndsTheLoop) {
    MakeRepository();
    // There is no q in this script, so only the transmission can end the run. IgnoredTransmissions
    // sends the same kind with codes 0, 1 and 4, and the loop goes on.
    Env("KIV_TEST_KEYS", "~300;*0,2;");
    Finished f = Run();
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "");
    ExpectAllReleased(f.log);
}

struct MissingCase {
    const char *name;
    // The flags stand in the order screen, input, timer, the reverse of the order in which
    // failures are told. {true, true, false} therefore leaves out the timer.
    Listed listed;
    std::string out;
    std::vector<std::string> released; // in release order
};

void PrintTo(const MissingCase &c, std::ostream *os) {
    *os << c.name;
}

class HostMissing : public KivProcess, public testing::WithParamInterface<MissingCase> {};

// Only the first failing wrapper is told, timer before input before screen; the components
// that did load are released all the same.
TEST_P(HostMissing, TellsTheFirstFailureAndEnds) {
    const MissingCase &c = GetParam();
    MakeRepository(c.listed);
    // If the start wrongly succeeded, this key would end the run and the status check would fail.
    Env("KIV_TEST_KEYS", "q");
    Finished f = Run();
    EXPECT_EQ(f.status, 1) << "a run that could not start failed";
    EXPECT_EQ(f.out, c.out);
    std::vector<std::string> released;
    // " destroyed" is 10 characters long with its space; asking for more than 10 keeps the
    // subtraction in range and requires a name before it.
    for (const std::string &line : f.log)
        if (line.size() > 10 && line.compare(line.size() - 10, 10, " destroyed") == 0)
            released.push_back(line);
    // Comparing whole lists checks three things at once: what was loaded is released, in the right
    // order, and nothing that failed to load shows up.
    EXPECT_EQ(released, c.released);
    EXPECT_EQ(Find(f.log, "screen SetName Ri3D"), f.log.size()) << "the driver went on";
    // A listed timer is attached once while loading; the driver's second attach must be absent,
    // because the driver does not get that far.
    EXPECT_EQ(Count(f.log, "timer Attach hub=global"), c.listed.timer ? 1u : 0u);
}

// Each text names the wrapper that failed. It follows the messages of all the failed loads, since
// the three loads are tried before any wrapper is told of.
const std::string kTimerFailed = "[iTimer::iTimer]\nCould not load component!\n";
const std::string kInputFailed = "[iInput::Initialization]\nCould not load component!\n";
const std::string kScreenFailed = "[iScreen::Initialization]\nCould not load component!\n";

// In the All case the block for an unlisted component appears three times but only the timer's
// text follows. InputAndScreen has two blocks and then the input's text, as the timer did load.
INSTANTIATE_TEST_SUITE_P(
    Missing, HostMissing,
    testing::Values(
        MissingCase{"Timer",
                    {true, true, false},
                    kNotListed + kTimerFailed,
                    {"input destroyed", "screen destroyed"}},
        MissingCase{"All", {false, false, false}, Times(3, kNotListed) + kTimerFailed, {}},
        MissingCase{"TimerAndScreen",
                    {false, true, false},
                    Times(2, kNotListed) + kTimerFailed,
                    {"input destroyed"}},
        MissingCase{"Input",
                    {true, false, true},
                    kNotListed + kInputFailed,
                    {"timer destroyed", "screen destroyed"}},
        MissingCase{"InputAndScreen",
                    {false, false, true},
                    Times(2, kNotListed) + kInputFailed,
                    {"timer destroyed"}},
        MissingCase{"Screen",
                    {false, true, true},
                    kNotListed + kScreenFailed,
                    {"timer destroyed", "input destroyed"}}),
    [](const testing::TestParamInfo<MissingCase> &p) { return std::string(p.param.name); });

TEST_F(HostRun, NoRepositoryTellsTheTimerAndEnds) {
    Finished f = Run();
    EXPECT_EQ(f.status, 1);
    // Without a root LoadComponent gives up at once, so each of the three loads prints a single
    // line here and not the three lines of kNotListed.
    EXPECT_EQ(f.out, Times(3, "GCore::LoadComponent - No root found.\n") + kTimerFailed);
    EXPECT_TRUE(f.log.empty());
}

// A failed clear or swap is told, the frame still finishes, and the quit it stores ends the
// run without any key; frames may be drawn until the receiver has seen it.
struct FrameFailCase {
    const char *name;
    // Names of the calls to refuse, separated by commas. A bare name refuses the call each time;
    // with ":1" added, as in the InitMode and ResetMode tests below, the first call is refused and
    // the next one works.
    const char *fail;
    std::string told; // what one failing frame writes
    std::vector<std::string> frame;
};

void PrintTo(const FrameFailCase &c, std::ostream *os) {
    *os << c.name;
}

class HostFrameFail : public KivProcess, public testing::WithParamInterface<FrameFailCase> {};

TEST_P(HostFrameFail, TellsFinishesTheFrameAndQuits) {
    const FrameFailCase &c = GetParam();
    MakeRepository();
    Env("KIV_TEST_SCREEN_FAIL", c.fail);
    // No keys are set, so the run can end only through the quit that the failing frame stores.
    Finished f = Run();
    EXPECT_EQ(f.status, 0);
    // An empty output would pass the two checks below with zero turns, so it is ruled out first.
    ASSERT_FALSE(f.out.empty());
    ASSERT_EQ(f.out.size() % c.told.size(), 0u) << f.out;
    // The number of failing frames is not fixed, so it is worked out from the output. The Clear
    // text has 30 characters, and 60 characters of output therefore mean two frames.
    size_t turns = f.out.size() / c.told.size();
    // The length alone does not show the content; rebuilding the full text does.
    EXPECT_EQ(f.out, Times(int(turns), c.told));
    std::vector<std::string> screen = Only(f.log, "screen ");
    EXPECT_TRUE(InOrder(screen, c.frame));
    EXPECT_EQ(Count(screen, "screen BeginFrame"), turns) << "one message per failing frame";
    ExpectAllReleased(f.log);
}

// The three cases show that the steps do not depend on each other: after a refused clear the frame
// is still drawn and swapped, and with both refused both messages appear, the clear's first.
INSTANTIATE_TEST_SUITE_P(
    Frames, HostFrameFail,
    testing::Values(
        FrameFailCase{"Clear",
                      "Clear",
                      "Could not Clear\nClear refused\n",
                      {"screen BeginFrame", "screen Clear refused", "screen DrawFrame",
                       "screen SwapBuffers ok"}},
        FrameFailCase{"Swap",
                      "SwapBuffers",
                      "Could not swap buffers\nSwapBuffers refused\n",
                      {"screen BeginFrame", "screen Clear ok", "screen DrawFrame",
                       "screen SwapBuffers refused"}},
        FrameFailCase{
            "Both",
            "Clear,SwapBuffers",
            "Could not Clear\nClear refused\nCould not swap buffers\nSwapBuffers refused\n",
            {"screen BeginFrame", "screen Clear refused", "screen DrawFrame",
             "screen SwapBuffers refused"}}),
    [](const testing::TestParamInfo<FrameFailCase> &p) { return std::string(p.param.name); });

TEST_F(HostRun, FailedInitDrawsNothingUntilALaterModeStarts) {
    MakeRepository();
    // Only the first InitMode is refused, so mode 1 fails to start and the later key 0 gets a
    // working mode.
    Env("KIV_TEST_SCREEN_FAIL", "InitMode:1");
    Env("KIV_TEST_KEYS", "~300;0~300;q");
    Finished f = Run();
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "Screen failed call to init.\nInitMode refused\nCreating screen.\n");
    std::vector<std::string> screen = Only(f.log, "screen ");
    size_t refused = Find(screen, "screen InitMode refused");
    size_t next = Find(screen, "screen SetMode 0 mode0 640x480 flag=0");
    // A refusal that never happened would be found at the log's size, which is not below any
    // position, so this also proves that it took place.
    ASSERT_LT(refused, next);
    // The first search covers the whole log and the second only the part from the new mode on.
    // They agree only if no frame was begun earlier.
    EXPECT_EQ(Find(screen, "screen BeginFrame"), Find(screen, "screen BeginFrame", next))
        << "no frame before the second start";
    EXPECT_TRUE(InOrder(screen, {"screen SetMode 0 mode0 640x480 flag=0", "screen InitMode ok",
                                 "screen SetModeOption 0", "screen BeginFrame"}));
    ExpectAllReleased(f.log);
}

TEST_F(HostRun, FailedResetKeepsDrawingUntilAResetWorks) {
    MakeRepository();
    Env("KIV_TEST_SCREEN_FAIL", "ResetMode:1");
    // The first e meets the refused reset and the second a working one; the pause between them
    // leaves time for the frames that prove the mode is still running.
    Env("KIV_TEST_KEYS", "~300;e~300;e~300;q");
    Finished f = Run();
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "Ending ScreenMode.\nCould not reset mode\nResetMode refused\n"
                     "Ending ScreenMode.\n");
    std::vector<std::string> screen = Only(f.log, "screen ");
    // A frame has to come between the two resets. It must also reach its swap, so drawing really
    // continued after the refusal.
    EXPECT_TRUE(InOrder(screen, {"screen ResetMode refused", "screen BeginFrame",
                                 "screen SwapBuffers ok", "screen ResetMode ok"}));
    size_t ended = Find(screen, "screen ResetMode ok");
    ASSERT_LT(ended, screen.size());
    EXPECT_EQ(Find(screen, "screen BeginFrame", ended), screen.size());
    ExpectAllReleased(f.log);
}

class HostSignal : public KivProcess, public testing::WithParamInterface<int> {};

// A signal ends the run the way q does: the components are released and the status is 0.
TEST_P(HostSignal, EndsTheRunNormally) {
    MakeRepository();
    Start();
    // The signal is sent only once a frame has been logged, which shows the run is fully under
    // way. One sent during the start could meet the default action, which kills the process.
    ASSERT_TRUE(WaitForLog("screen BeginFrame"));
    Signal(GetParam());
    Finished f = Finish();
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "");
    ExpectAllReleased(f.log);
}

INSTANTIATE_TEST_SUITE_P(Signals, HostSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int> &p) {
                             // Gives the short names TERM, INT and HUP for the test names. It
                             // answers null for a number that is not a signal, and a string cannot
                             // be built from null, so only real signals may be listed above.
                             return std::string(sigabbrev_np(p.param));
                         });

// No mode can start on a screen without modes, so the driver has nothing to do: it must
// sleep between turns, not spin. A spinning driver takes a whole core; the bound is loose.
// The sample starts at the call that leaves the driver nothing more to do.
TEST_F(HostRun, IdleLoopDoesNotSpin) {
    MakeRepository();
    Env("KIV_TEST_SCREEN_MODES", "0");
    // The pause has to outlast the one-second sample below, or the process would be gone by the
    // second reading.
    Env("KIV_TEST_KEYS", "~1500;q");
    Start();
    // No frame is ever begun without modes, so the test waits for GetModes and not for BeginFrame.
    ASSERT_TRUE(WaitForLog("screen GetModes"));
    // The clock is read before the first processor reading and again after the second, so the wall
    // time covers the whole sample and the share is not overstated. 0.05 seconds used in 1 second
    // gives 0.05, while a spinning thread comes near 1.
    auto wall0 = std::chrono::steady_clock::now();
    double cpu0 = ProcessorSeconds(Pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    double cpu1 = ProcessorSeconds(Pid());
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    Finished f = Finish();
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "Not a supported mode\n");
    ASSERT_GE(cpu0, 0);
    EXPECT_LT((cpu1 - cpu0) / wall, 0.3) << "processor share while idle";
}

// The name and nice value of each thread of pid, by thread id.
struct ThreadInfo {
    pid_t tid;
    std::string name;
    int nice;
};
// Reads the threads from /proc, where each directory under task is named by a thread id. The
// result is a snapshot: threads may start or end while it is taken.
std::vector<ThreadInfo> Threads(pid_t pid) {
    std::vector<ThreadInfo> threads;
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    for (const auto &entry : std::filesystem::directory_iterator(task)) {
        ThreadInfo info{static_cast<pid_t>(std::stol(entry.path().filename().string())), "", 0};
        std::getline(std::ifstream(entry.path() / "comm"), info.name);
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The name stands in parentheses and may itself hold a closing one, so the last one in the
        // text is looked for.
        size_t close = text.rfind(')'); // the name may hold spaces
        // A thread that ended after it was listed leaves no text to read; it is skipped.
        if (close == std::string::npos)
            continue;
        // Skipping the parenthesis and the space after it puts the stream at the state, which is
        // field 3.
        std::istringstream fields(text.substr(close + 2));
        std::string skip;
        // Reads 16 fields, numbers 3 to 18, so that the next one read is field 19, the nice value.
        for (int i = 3; i < 19; ++i) // state .. priority
            fields >> skip;
        fields >> info.nice;
        threads.push_back(info);
    }
    return threads;
}

// The driver runs on a thread of its own name, made to give way: five steps nicer than the
// main thread, which runs the event loop, as far as Linux goes.
TEST_F(HostRun, TheCoreSystemThreadIsNamedAndNicer) {
    MakeRepository();
    Start();
    ASSERT_TRUE(WaitForLog("screen BeginFrame"));
    const pid_t pid = Pid();
    // Taken while the process is still running, because its /proc entries go away when it ends.
    std::vector<ThreadInfo> threads = Threads(pid);
    Signal(SIGTERM);
    Finished f = Finish();
    EXPECT_EQ(f.status, 0);

    const ThreadInfo *loop = nullptr, *core = nullptr;
    for (const ThreadInfo &t : threads) {
        // On Linux the main thread's id equals the process id.
        if (t.tid == pid)
            loop = &t;
        if (t.name == "GCoreSystem Thr") // the kernel keeps 15 bytes of a name
            core = &t;
    }
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(core, nullptr) << "no thread carries the core-system thread's name";
    // The expected value is relative, as the thread starts from the nice value the test was run
    // with: 0 becomes 5, and 17 becomes 19, the highest there is.
    EXPECT_EQ(core->nice, std::min(loop->nice + 5, 19));
}

// With no thread to be had, the core-system thread cannot start: kiv still ends, with 1.
TEST_F(HostRun, CoreThreadThatCannotStartEndsWithOne) {
    MakeRepository();
    preload.push_back(KIV_TEST_NO_THREADS);
    // The shim goes ahead of the sanitizers' runtimes, which they would otherwise refuse.
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    // Options already set are kept and joined with a colon, so "a=1" becomes
    // "a=1:verify_asan_link_order=0"; with none set there is no leading colon.
    Env("ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0");
    Env("KIV_TEST_KEYS", "q");
    Finished f = Run();
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.out, "");
    // Even the attach lines that loading writes are missing, so the failure came before any
    // component was attached.
    EXPECT_TRUE(f.log.empty()) << "the driver never ran";
}

} // namespace
