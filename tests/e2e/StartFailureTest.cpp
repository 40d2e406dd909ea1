//===- tests/e2e/StartFailureTest.cpp - A run that cannot start says why and fails ---===//
// Standard output keeps the fixed lines; standard error gets one line naming the repository,
// what is wrong and the kivrep command that would help; the status is 1. Texts that come
// from kiv.rep or from an add-on reach the terminal with their control bytes escaped.
//===----------------------------------------------------------------------===//
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <kiv/kiv.h>

#include "kiv/persist/GRepository.h"
#include "tests/support/KivProcess.h"

namespace {

const std::string kNotListed =
    "GCore::LoadRegisteredComponent: GComponent not found in GRepository.\n"
    "GCore::LoadFactory - LoadRegisteredComponent failed.\n"
    "GCore::LoadComponent - LoadFactory failed.\n";
const std::string kNoRoot = "GCore::LoadComponent - No root found.\n";
const std::string kTimerFailed = "[iTimer::iTimer]\nCould not load component!\n";
const std::string kImageFailed =
    "GCore::LoadRegisteredComponent: GComponent LoadComponent Failed.\n"
    "GCore::LoadFactory - LoadRegisteredComponent failed.\n"
    "GCore::LoadComponent - LoadFactory failed.\n";
const std::string kTimerClass = "the timer class {0xe978fe00, 0x9a2211d3, 0xa2f800a0, 0xc9b7cf19}";
const std::string kTimerInterface = "{0x5cf8be20, 0x9a1f11d3, 0xa2f800a0, 0xc9b7cf19}";
// Bytes that would retitle and clear a terminal, and what they look like escaped.
const std::string kHostile = "\x1b]0;pwned\x07\x1b[2J";
const std::string kHostileShown = "\\x1b]0;pwned\\x07\\x1b[2J";

std::string Addon(const char *name) {
    return std::string(KIV_TEST_ADDON_DIR) + "/" + name + ".so";
}

testing::AssertionResult NoControlBytes(const std::string &text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
            return testing::AssertionFailure() << "control byte " << int(c) << " in: " << text;
    return testing::AssertionSuccess();
}

class StartFailure : public KivProcess {
protected:
    std::string Rep() const { return dir + "/kiv.rep"; }

    // kiv.rep with the scripted screen and input, and the timer class naming timerImage.
    void WithTimerImage(const std::string &timerImage) {
        MakeRepository({{CLSID_GScreen, Addon("script_screen")},
                        {CLSID_GInput, Addon("script_input")},
                        {CLSID_GTimer, timerImage}});
    }

    // Runs kiv, which must fail at start: status 1, the fixed lines, one line of reason.
    void ExpectFailure(const std::string &out, const std::string &reason, const std::string &help) {
        Env("KIV_TEST_KEYS", "q");
        Finished f = Run();
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.out, out);
        const std::string line =
            "kiv: could not start: " + Rep() + ": " + reason + " (try: " + help + ")\n";
        EXPECT_NE(f.err.find(line), std::string::npos) << f.err;
        EXPECT_EQ(f.err.size() - f.err.rfind("kiv: could not start: "), line.size())
            << "one line, and it comes last";
        EXPECT_EQ(Find(f.log, "screen SetName Ri3D"), f.log.size()) << "the driver went on";
    }
};

TEST_F(StartFailure, NoRepository) {
    ExpectFailure(kNoRoot + kNoRoot + kNoRoot + kTimerFailed, "no such repository",
                  "kivrep init " + Rep() + ", then kivrep register " + Rep() + " IMAGE.so");
}

TEST_F(StartFailure, RepositoryThatIsNoFile) {
    std::filesystem::create_directory(Rep());
    ExpectFailure(kNoRoot + kNoRoot + kNoRoot + kTimerFailed, "not a regular file",
                  "kivrep check " + Rep());
}

TEST_F(StartFailure, UnreadableRepository) {
    MakeRepository();
    ASSERT_EQ(::chmod(Rep().c_str(), 0), 0);
    // Root reads every file, so as root kiv runs as an unprivileged user. The build may sit in
    // a folder only root can enter: that user gets copies of kiv and the core beside the file.
    // The file's own folders must let it pass, or kiv would not even find the file (the test
    // command's temporary folder does).
    if (::geteuid() == 0) {
        namespace fs = std::filesystem;
        ASSERT_TRUE(fs::exists("/usr/bin/setpriv")) << "setpriv drops root";
        for (fs::path at = dir; at != at.root_path(); at = at.parent_path())
            if ((fs::status(at).permissions() & fs::perms::others_exec) == fs::perms::none)
                GTEST_SKIP() << at << " is closed to other users: set TMPDIR to one they may pass";
        const fs::path reach = fs::path(dir) / "reach";
        fs::create_directory(reach);
        fs::copy_file(KIV_EXE, reach / "kiv");
        fs::copy_file(KIV_CORE_LIBRARY, reach / KIV_CORE_SONAME);
        fs::permissions(reach, fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        exe = (reach / "kiv").string();
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        Env("LD_LIBRARY_PATH", reach.string());
    }
    ExpectFailure(kNoRoot + kNoRoot + kNoRoot + kTimerFailed, "cannot be read",
                  "kivrep check " + Rep());
}

TEST_F(StartFailure, DamagedRepositoryNamesTheByte) {
    MakeRepository();
    std::filesystem::resize_file(Rep(), std::filesystem::file_size(Rep()) - 3);
    GRepository probe; // the reason and byte the repository itself finds
    ASSERT_FALSE(probe.Init(GString(Rep().c_str()), false, true));
    const GFlaw flaw = probe.GetLoadFlaw();
    ASSERT_TRUE(flaw.Found());
    ExpectFailure(kNoRoot + kNoRoot + kNoRoot + kTimerFailed,
                  "damaged at byte " + std::to_string(flaw.offset) + ": " + flaw.reason,
                  "kivrep check " + Rep());
}

TEST_F(StartFailure, NoEntryForTheClass) {
    MakeRepository(Listed{true, true, false});
    ExpectFailure(kNotListed + kTimerFailed, "no entry for " + kTimerClass,
                  "kivrep register " + Rep() + " IMAGE.so");
}

TEST_F(StartFailure, ImageMissing) {
    WithTimerImage(dir + "/gone.so");
    ExpectFailure(
        "GComponent::LoadComponent - Image could not be loaded!\n" + kImageFailed + kTimerFailed,
        "image " + dir + "/gone.so of " + kTimerClass + " is missing", "kivrep list " + Rep());
}

TEST_F(StartFailure, ImageThatRefusesTheClass) {
    WithTimerImage(Addon("addon_refuse_class"));
    ExpectFailure("GCore::LoadFactory: GetClassObject failure.\n"
                  "GCore::LoadComponent - LoadFactory failed.\n" +
                      kTimerFailed,
                  "image " + Addon("addon_refuse_class") + " of " + kTimerClass +
                      " will not load or refused to make the timer interface " + kTimerInterface,
                  "kivrep list " + Rep());
}

// A screen whose class table gives another interface id than the screen's: its factory refuses
// the one kiv asks for, and the line names it.
TEST_F(StartFailure, FactoryThatRefusesTheInterfaceIsToldWhichOne) {
    const std::string screen = Addon("script_screen_wrong_iid");
    MakeRepository({{CLSID_GScreen, screen},
                    {CLSID_GInput, Addon("script_input")},
                    {CLSID_GTimer, Addon("script_timer")}});
    ExpectFailure("[iScreen::Initialization]\nCould not load component!\n",
                  "image " + screen +
                      " of the screen class {0x72150880, 0x1b5211d3, 0xbae000a0, 0xc9b7cf19} will "
                      "not load or refused to make the screen interface {0x72150881, 0x1b5211d3, "
                      "0xbae000a0, 0xc9b7cf19}",
                  "kivrep list " + Rep());
}

// An image path planted in kiv.rep: the loader's reason and the start failure show it
// escaped; neither output carries the bytes themselves.
TEST_F(StartFailure, ImagePathFromTheFileIsEscaped) {
    WithTimerImage(dir + "/" + kHostile + ".so");
    Env("KIV_TEST_KEYS", "q");
    Finished f = Run();
    EXPECT_EQ(f.status, 1);
    EXPECT_TRUE(NoControlBytes(f.out));
    EXPECT_TRUE(NoControlBytes(f.err));
    // The loader's line no longer stands apart: the one reason line says the image is missing.
    EXPECT_EQ(f.err.find("Failed loading"), std::string::npos) << f.err;
    EXPECT_NE(f.err.find("image " + dir + "/" + kHostileShown + ".so of " + kTimerClass),
              std::string::npos)
        << f.err;
}

// Mode names and error texts come from the screen add-on: shown, never obeyed.
TEST_F(StartFailure, TextsFromTheScreenAreEscaped) {
    MakeRepository();
    Env("KIV_TEST_SCREEN_MODE_NAME", kHostile);
    Env("KIV_TEST_SCREEN_FAIL", "InitMode:1");
    Env("KIV_TEST_SCREEN_FAIL_TEXT", "bad" + kHostile + "\ntext\r");
    Env("KIV_TEST_KEYS", "~300;l~300;q");
    Finished f = Run();
    EXPECT_EQ(f.status, 0);
    EXPECT_TRUE(NoControlBytes(f.out));
    std::string listing = "Listing modes.\n";
    for (int i = 0; i < 2; ++i)
        listing += "ScreenMode number:" + std::to_string(i) + "\nDeviceID: " + std::to_string(i) +
                   "\nMonitorID: -" + std::to_string(i + 1) + "\nName: " + kHostileShown +
                   std::to_string(i) + "\nWidth: " + std::to_string(640 + 160 * i) +
                   "\nHeight: " + std::to_string(480 + 120 * i) +
                   "\nColor Depth: 32\nZ Depth: 24\nAccum Depth: 16\nStencil Depth: 8\n\n\n";
    // Line feeds of an error text stay: they only end lines. A carriage return does not.
    EXPECT_EQ(f.out,
              "Screen failed call to init.\nbad" + kHostileShown + "\ntext\\x0d\n" + listing);
}

// --help and --version answer without starting anything; other arguments are not read.
TEST_F(StartFailure, HelpAndVersionAnswerWithoutStarting) {
    MakeRepository();
    struct Case {
        const char *arg;
        std::string begins;
    };
    for (const Case &c :
         {Case{"--help", "usage: kiv"}, Case{"--version", "kiv " KIV_VERSION "\n"}}) {
        args = {c.arg};
        Finished f = Run();
        EXPECT_EQ(f.status, 0) << c.arg;
        EXPECT_EQ(f.out.rfind(c.begins, 0), 0u) << f.out;
        EXPECT_TRUE(f.log.empty()) << c.arg << ": nothing was loaded";
    }
    args = {"--bogus", "--help"};
    Env("KIV_TEST_KEYS", "q");
    Finished f = Run();
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "");
    EXPECT_LT(Find(f.log, "screen SetName Ri3D"), f.log.size())
        << "an argument kiv does not know starts a normal run";
}

} // namespace
