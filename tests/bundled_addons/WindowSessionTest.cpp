//===- tests/bundled_addons/WindowSessionTest.cpp - kiv with the window add-on on an X server -===//
// Each test starts an Xvfb of its own (no window manager), makes a run folder whose kiv.rep
// kivrep fills with window.so and timer.so, and runs kiv there. Keys are typed into the
// window with xdotool; the window is looked at with xdotool and xwd. The terminal cases run
// kiv in a tmux pane, as the term add-on's session tests do.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "PngFile.h"
#include "SceneModel.h"
#include "XwdImage.h"
#include "tests/support/FileText.h"
#include "tests/support/TmuxSession.h"
#include "tests/support/XServer.h"

namespace fs = std::filesystem;

namespace {

int Distance(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
};

// D-Bus (which SDL opens) keeps some memory to the end; the suppression file names that
// library only.
void SanitizerOptions(std::map<std::string, std::string> &env) {
    env["LSAN_OPTIONS"] = std::string("suppressions=") + KIV_SUPPRESSIONS_DIR +
                          "/window.lsan.supp:print_suppressions=0";
#ifdef __SANITIZE_ADDRESS__
    // Mesa unloads its driver when the display closes, before the leak check at exit, and what
    // the driver still holds would count as lost; loaded from the start, the driver stays.
    for (const char *driver :
         {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"})
        if (access(driver, R_OK) == 0) {
            env["LD_PRELOAD"] = driver;
            break;
        }
    const char *asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] =
        std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0";
#endif
#ifdef __SANITIZE_THREAD__
    // Mesa's software rasterizer threads sync in code the race detector cannot see; drawn on
    // the calling thread, the driver starts none.
    env["LP_NUM_THREADS"] = "0";
#endif
}

// Mode 1, the first to start, is half the desktop.
constexpr int kHalfWidth = XServer::kWidth / 2, kHalfHeight = XServer::kHeight / 2;

// The modes as listed: each name with what follows its size ("" or " (4x multisampled)").
struct Listed {
    std::vector<std::string> names, extras;
};

class WindowSession : public testing::Test {
protected:
    void SetUp() override {
        for (const char *p : {"Xvfb", "xdotool", "xwd"})
            if (FindProgram(p).empty())
                GTEST_SKIP() << p << " is not installed (scripts/deps.sh lists it)";
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kiv-window-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
        dir = pattern;
        ASSERT_EQ(ChildProcess::Run({KIV_KIVREP, "init", "kiv.rep"}, "", dir.string()).status, 0);
        ChildProcess::Result r = ChildProcess::Run(
            {KIV_KIVREP, "register", "kiv.rep", KIV_WINDOW_IMAGE, KIV_TIMER_IMAGE}, "",
            dir.string());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_TRUE(x.Start()) << "Xvfb did not start";
        SanitizerOptions(env);
    }
    void TearDown() override {
        if (kiv > 0) {
            kill(kiv, SIGKILL);
            int status;
            waitpid(kiv, &status, 0);
        }
        if (manager > 0) {
            kill(manager, SIGTERM);
            int status;
            waitpid(manager, &status, 0);
        }
        session.reset();
        x.Stop();
        if (!dir.empty())
            fs::remove_all(dir);
    }

    // A real window manager on the test's display; false when it is not installed or did
    // not take the display.
    bool StartWindowManager() {
        std::string openbox = FindProgram("openbox");
        if (openbox.empty())
            return false;
        manager = fork();
        if (manager == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            setenv("DISPLAY", x.Display().c_str(), 1);
            setenv("HOME", dir.c_str(), 1); // no configuration of the user's
            execl(openbox.c_str(), openbox.c_str(), "--sm-disable", nullptr);
            _exit(127);
        }
        // It is up once it names itself on the root window.
        return manager > 0 && TmuxSession::WaitFor([&] {
                   return x.Client({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"})
                              .out.find("window id") != std::string::npos;
               });
    }
    // The frames a second the title shows after v, or -1 when it shows none.
    double TitleRate(const std::string &id) {
        std::smatch m;
        std::string title = Title(id);
        return std::regex_search(title, m, std::regex("  ([0-9]+\\.[0-9]) fps$")) ? std::stod(m[1])
                                                                                  : -1;
    }

    // kiv in the run folder, standard input from /dev/null, its output to files.
    void StartKiv() {
        kiv = fork();
        if (kiv == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            int in = open("/dev/null", O_RDONLY);
            int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            setenv("DISPLAY", x.Display().c_str(), 1);
            for (const auto &[k, v] : env)
                setenv(k.c_str(), v.c_str(), 1);
            execl(KIV_EXE, KIV_EXE, nullptr);
            _exit(127);
        }
        ASSERT_GT(kiv, 0);
    }
    // kiv's exit status, or -1 when it had not ended in time.
    int WaitKiv(std::chrono::seconds limit = std::chrono::seconds(60)) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status;
            if (waitpid(kiv, &status, WNOHANG) == kiv) {
                kiv = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    // Starts kiv, lists its modes with "l" and reads the listing's blocks.
    Listed ListModes() {
        Listed listed;
        StartKiv();
        if (WaitSize(kHalfWidth, kHalfHeight).empty()) {
            ADD_FAILURE() << Out() << Err();
            return listed;
        }
        Type("l");
        if (!WaitOut("Listing modes.\n")) {
            ADD_FAILURE() << Out();
            return listed;
        }
        // The list ends with the display's own modes; Xvfb has its screen size among them.
        // Its block is whole once the six lines after the name and the two empty ones are there.
        const std::regex whole("Name: Fullscreen 1280x1024[^\n]*\n(?:[^\n]+\n){6}\n\n");
        if (!TmuxSession::WaitFor([&] { return std::regex_search(Out(), whole); })) {
            ADD_FAILURE() << Out();
            return listed;
        }
        std::string out = Out();
        std::string listing = out.substr(out.find("Listing modes.\n") + 15);
        const std::regex block("ScreenMode number:([0-9]+)\n"
                               "DeviceID: 0\n"
                               "MonitorID: 0\n"
                               "Name: (Windowed|Fullscreen) ([0-9]+)x([0-9]+)"
                               "((?: \\([0-9]+x multisampled\\))?)\n"
                               "Width: ([0-9]+)\n"
                               "Height: ([0-9]+)\n"
                               "Color Depth: 24\n"
                               "Z Depth: ([0-9]+)\n"
                               "Accum Depth: ([0-9]+)\n"
                               "Stencil Depth: ([0-9]+)\n"
                               "\n\n");
        std::smatch m;
        unsigned expect = 0;
        while (std::regex_search(listing, m, block, std::regex_constants::match_continuous)) {
            EXPECT_EQ(std::stoul(m[1]), expect++);
            EXPECT_EQ(m[3], m[6]) << "the name says the width";
            EXPECT_EQ(m[4], m[7]) << "the name says the height";
            EXPECT_GE(std::stoi(m[8]), 16) << "a depth buffer";
            listed.names.push_back(std::string(m[2]) + " " + std::string(m[3]) + "x" +
                                   std::string(m[4]));
            listed.extras.push_back(m[5]);
            listing = m.suffix();
        }
        return listed;
    }
    std::string Out() { return ReadText(dir / "out.txt"); }
    std::string Err() { return ReadText(dir / "err.txt"); }
    bool WaitOut(const std::string &text) {
        return TmuxSession::WaitFor([&] { return Out().find(text) != std::string::npos; });
    }

    // The id of the shown window titled "Ri3D..." (each mode has a new one), or "".
    std::string Window() {
        ChildProcess::Result r =
            x.Client({"xdotool", "search", "--onlyvisible", "--name", "^Ri3D"});
        return r.status == 0 ? r.out.substr(0, r.out.find('\n')) : "";
    }
    std::string WaitWindow() {
        std::string id;
        TmuxSession::WaitFor([&] { return !(id = Window()).empty(); });
        return id;
    }
    std::string Title(const std::string &id) {
        std::string t = x.Client({"xdotool", "getwindowname", id}).out;
        return t.substr(0, t.find('\n'));
    }
    Geometry Where(const std::string &id) {
        Geometry g;
        std::string t = x.Client({"xdotool", "getwindowgeometry", id}).out;
        std::smatch m;
        if (std::regex_search(t, m, std::regex("Position: (-?[0-9]+),(-?[0-9]+)")))
            g.x = std::stoi(m[1]), g.y = std::stoi(m[2]);
        if (std::regex_search(t, m, std::regex("Geometry: ([0-9]+)x([0-9]+)")))
            g.width = std::stoi(m[1]), g.height = std::stoi(m[2]);
        return g;
    }
    // Waits until the Ri3D window has the size given; its id, or "" when it never had.
    std::string WaitSize(int width, int height) {
        std::string id;
        TmuxSession::WaitFor(
            [&] {
                id = Window();
                Geometry g = id.empty() ? Geometry() : Where(id);
                return g.width == width && g.height == height;
            },
            std::chrono::seconds(30));
        Geometry g = id.empty() ? Geometry() : Where(id);
        return g.width == width && g.height == height ? id : "";
    }
    // Keys typed into the window, as a user at its keyboard.
    void Type(const std::string &keys) {
        // A window that is just being replaced by the next mode's refuses the focus.
        bool focused = TmuxSession::WaitFor(
            [&] {
                std::string id = Window();
                return !id.empty() &&
                       x.Client({"xdotool", "windowfocus", "--sync", id}).status == 0;
            },
            std::chrono::seconds(30));
        ASSERT_TRUE(focused) << "no window to type into";
        ASSERT_EQ(x.Client({"xdotool", "type", "--delay", "60", keys}).status, 0);
    }
    // What a window manager's close button sends.
    void CloseWindow(const std::string &id) {
        ASSERT_EQ(x.Client({KIV_X_CLOSE_WINDOW, id}).status, 0);
    }
    bool Shot(const std::string &id, XwdImage &image) {
        ChildProcess::Result r = x.Client({"xwd", "-silent", "-id", id});
        std::string why;
        return r.status == 0 && image.Read(r.out, why);
    }

    // kiv in a tmux pane; its status and the terminal's settings before and after go to files.
    void StartInTerminal(const std::string &display) {
        session = std::make_unique<TmuxSession>(100, 30);
        std::ofstream script(dir / "session.sh");
        script << "cd '" << dir.string() << "'\n"
               << "stty -g > before.stty\n";
        for (const auto &[k, v] : env)
            script << "export " << k << "='" << v << "'\n";
        script << (display.empty() ? "unset DISPLAY\n" : "export DISPLAY=" + display + "\n") << "'"
               << KIV_EXE << "' 2> err.txt\n"
               << "echo $? > status.tmp && mv status.tmp status\n"
               << "stty -g > after.tmp && mv after.tmp after.stty\n"
               << "exec sleep 600\n";
        script.close();
        ASSERT_TRUE(session->Start((dir / "session.sh").string()));
    }
    int EndedInTerminal() {
        if (!TmuxSession::WaitFor([&] { return fs::exists(dir / "after.stty"); }))
            return -1;
        return std::stoi(ReadText(dir / "status"));
    }
    bool PaneShows(const std::string &text) {
        return TmuxSession::WaitFor(
            [&] { return session->Everything().find(text) != std::string::npos; });
    }

    fs::path dir;
    XServer x;
    pid_t kiv = -1;
    pid_t manager = -1;
    std::map<std::string, std::string> env;
    std::unique_ptr<TmuxSession> session;
};

TEST_F(WindowSession, ShowsTheSceneInAWindowTitledRi3D) {
    StartKiv();
    std::string id = WaitSize(kHalfWidth, kHalfHeight);
    ASSERT_FALSE(id.empty()) << Out() << Err();
    // After the first seconds' hint.
    EXPECT_TRUE(TmuxSession::WaitFor([&] { return Title(id) == "Ri3D"; })) << Title(id);

    XwdImage image;
    // The first frames may still be on their way.
    ASSERT_TRUE(TmuxSession::WaitFor(
        [&] { return Shot(id, image) && Distance(image.At(0, 0), SceneModel::kSkyTop) <= 4; },
        std::chrono::seconds(20)))
        << "the window shows the sky at its top";
    ASSERT_EQ(image.width, kHalfWidth);
    ASSERT_EQ(image.height, kHalfHeight);
    const int w = image.width, h = image.height;
    for (auto [col, y] : {std::pair{0, 0}, {w - 1, 0}})
        EXPECT_LE(Distance(image.At(col, y), SceneModel::kSkyTop), 4) << col << "," << y;
    for (auto [col, y] : {std::pair{0, h - 1}, {w - 1, h - 1}})
        EXPECT_LE(Distance(image.At(col, y), SceneModel::kSkyBottom), 4) << col << "," << y;

    // The meshes: lit colours, far brighter than the sky, around the middle; the warm torus
    // and shades of several faces (the lights shade them across).
    int scene = 0, warm = 0, total = 0;
    std::set<uint32_t> shades;
    for (int y = h / 4; y < 3 * h / 4; ++y)
        for (int col = w / 4; col < 3 * w / 4; ++col, ++total) {
            Rgb p = image.At(col, y);
            if (std::max({p.r, p.g, p.b}) < 70)
                continue;
            ++scene;
            warm += p.r > p.b + 40;
            shades.insert(Rgb{uint8_t(p.r / 16), uint8_t(p.g / 16), uint8_t(p.b / 16)}.Packed());
        }
    EXPECT_GT(scene, total / 10) << "the middle of the picture shows the meshes";
    EXPECT_GT(warm, 0);
    EXPECT_GE(shades.size(), 20u);

    // The README's picture: the window of mode 1, pixel for pixel.
    if (const char *keep = std::getenv("KIV_WINDOW_SCREENSHOT")) {
        std::this_thread::sleep_for(std::chrono::seconds(2)); // turned a little
        ASSERT_TRUE(Shot(id, image));
        std::vector<Rgb> all;
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px)
                all.push_back(image.At(px, py));
        EXPECT_TRUE(WritePng(keep, w, h, all));
    }

    CloseWindow(id);
    EXPECT_EQ(WaitKiv(), 0) << Out() << Err();
    EXPECT_EQ(Out().find("Could not"), std::string::npos) << Out();
}

TEST_F(WindowSession, TheFirstTitleShowsTheKeysForAFewSeconds) {
    StartKiv();
    std::string id = WaitWindow();
    ASSERT_FALSE(id.empty()) << Out() << Err();
    EXPECT_EQ(Title(id), "Ri3D  l modes  0-9 start  f/w  v rate  q quit");
    EXPECT_TRUE(TmuxSession::WaitFor([&] { return Title(id) == "Ri3D"; })) << Title(id);
    Type("0");
    std::string next = WaitSize(640, 480);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(Title(next), "Ri3D") << "once a run";
    Type("q");
    EXPECT_EQ(WaitKiv(), 0) << Out() << Err();
    EXPECT_EQ(Out().find("l modes"), std::string::npos) << "not on standard output: " << Out();
}

TEST_F(WindowSession, ListsTheModesInTheListingForm) {
    Listed listed = ListModes();
    const std::vector<std::string> &names = listed.names;
    std::vector<std::string> first(names.begin(),
                                   names.begin() + std::min<std::ptrdiff_t>(3, std::ssize(names)));
    EXPECT_EQ(first, (std::vector<std::string>{"Windowed 640x480", "Windowed 640x512",
                                               "Windowed 1280x1024"}));
    EXPECT_NE(std::find(names.begin(), names.end(), "Fullscreen 1280x1024"), names.end());
    // One context serves every mode: they all say the same about multisampling.
    for (const std::string &e : listed.extras)
        EXPECT_EQ(e, listed.extras.front());
    Type("q");
    EXPECT_EQ(WaitKiv(), 0) << Out() << Err();
}

// Asked for more samples than any display gives, the probe is refused and the modes say no
// multisampling, and the window still starts and draws; asked for none, none either.
TEST_F(WindowSession, RefusedOrUnwantedMultisamplingLeavesItOutOfTheNames) {
    for (const char *samples : {"64", "0"}) {
        SCOPED_TRACE(samples);
        env["KIV_WINDOW_SAMPLES"] = samples;
        Listed listed = ListModes();
        ASSERT_FALSE(listed.extras.empty());
        for (const std::string &e : listed.extras)
            EXPECT_EQ(e, "") << "no multisampling said";
        Type("0");
        ASSERT_FALSE(WaitSize(640, 480).empty()) << Out() << Err();
        Type("q");
        EXPECT_EQ(WaitKiv(), 0) << Out() << Err();
    }
}

// Where the display gives 2 samples a pixel, the names say 2x; where it gives none (as some
// software displays), the names say nothing and the road above is the one taken.
TEST_F(WindowSession, TheNamesSayTheSamplesTheDisplayGave) {
    env["KIV_WINDOW_SAMPLES"] = "2";
    Listed two = ListModes();
    Type("q");
    ASSERT_EQ(WaitKiv(), 0) << Out() << Err();
    env["KIV_WINDOW_SAMPLES"] = "64";
    Listed none = ListModes();
    Type("q");
    ASSERT_EQ(WaitKiv(), 0) << Out() << Err();
    ASSERT_FALSE(two.extras.empty());
    EXPECT_EQ(two.names, none.names) << "the sizes do not depend on it";
    const std::regex said(" \\(([0-9]+)x multisampled\\)");
    std::smatch m;
    if (std::regex_match(two.extras.front(), m, said))
        EXPECT_GE(std::stoi(m[1]), 2) << "at least what was asked";
    else
        EXPECT_EQ(two.extras.front(), "") << "either the samples or nothing";
    std::cerr << "the display gave: \"" << two.extras.front() << "\"\n";
}

TEST_F(WindowSession, KeysSwitchModesFullscreenAndTheRate) {
    StartKiv();
    ASSERT_FALSE(WaitSize(kHalfWidth, kHalfHeight).empty()) << Out() << Err();
    Type("0");
    EXPECT_FALSE(WaitSize(640, 480).empty()) << "mode 0 is 640x480";
    Type("2");
    EXPECT_FALSE(WaitSize(XServer::kWidth, XServer::kHeight).empty()) << "mode 2 is the desktop";
    Type("1");
    ASSERT_FALSE(WaitSize(kHalfWidth, kHalfHeight).empty());

    Type("f");
    std::string id = WaitSize(XServer::kWidth, XServer::kHeight);
    ASSERT_FALSE(id.empty()) << "f covers the display";
    Geometry g = Where(id);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    Type("w");
    EXPECT_FALSE(WaitSize(kHalfWidth, kHalfHeight).empty()) << "w gives the window back";

    Type("v");
    std::string title;
    EXPECT_TRUE(TmuxSession::WaitFor(
        [&] {
            title = Title(Window());
            return std::regex_match(title, std::regex("Ri3D  640x512  [1-9][0-9]*\\.[0-9] fps"));
        },
        std::chrono::seconds(20)))
        << title;

    Type("e");
    EXPECT_TRUE(WaitOut("Ending ScreenMode.\n"));
    EXPECT_TRUE(TmuxSession::WaitFor([&] { return Window().empty(); })) << "no window while idle";
    EXPECT_EQ(Out().find("Could not"), std::string::npos) << Out();
    EXPECT_EQ(Out().find("failed"), std::string::npos) << Out();
}

// Xvfb's swap waits for nothing and its display names no refresh rate (60 a second is taken);
// the frames come at that rate, not as fast as the machine draws them.
constexpr double kRefresh = 60;
// The least share of that rate a drawing window keeps: the cap must not starve it. Software GL
// on a machine busy with other work may not draw the full rate, and under the sanitizers (one
// rasteriser thread under the race detector) it draws a few frames a second at all: there only
// the cap is checked.
constexpr double kLeastShare = 0.25;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kRateFloor = false;
#else
constexpr bool kRateFloor = true;
#endif

TEST_F(WindowSession, FramesComeAtMostAtTheDisplaysRefresh) {
    StartKiv();
    std::string id = WaitSize(kHalfWidth, kHalfHeight);
    ASSERT_FALSE(id.empty()) << Out() << Err();
    Type("v");
    double first = -1;
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return (first = TitleRate(id)) >= 0; })) << Title(id);
    // The first second held the start-up; the next ones are read many times over.
    TmuxSession::WaitFor([&] { return TitleRate(id) != first; }, std::chrono::seconds(5));
    int changes = 0;
    double last = -1;
    TmuxSession::WaitFor(
        [&] {
            double r = TitleRate(id);
            EXPECT_LE(r, 1.1 * kRefresh) << Title(id);
            if (kRateFloor) {
                EXPECT_GE(r, kLeastShare * kRefresh) << Title(id);
            }
            changes += r != last;
            last = r;
            return changes > 3;
        },
        std::chrono::seconds(6)); // the same rate may come each second
    Type("q");
    EXPECT_EQ(WaitKiv(), 0) << Out() << Err();
}

TEST_F(WindowSession, AMinimisedWindowNearlyStopsAndResumes) {
    if (FindProgram("openbox").empty() || FindProgram("xprop").empty())
        GTEST_SKIP() << "openbox or xprop is not installed (scripts/deps.sh lists them)";
    ASSERT_TRUE(StartWindowManager());
    StartKiv();
    std::string id = WaitSize(kHalfWidth, kHalfHeight);
    ASSERT_FALSE(id.empty()) << Out() << Err();
    Type("v");
    auto rateHolds = [&](auto ok) {
        return TmuxSession::WaitFor([&] {
            double r = TitleRate(id);
            return r >= 0 && ok(r);
        });
    };
    ASSERT_TRUE(rateHolds([](double r) { return r > kLeastShare * kRefresh; })) << Title(id);
    ASSERT_EQ(x.Client({"xdotool", "windowminimize", "--sync", id}).status, 0);
    EXPECT_TRUE(rateHolds([](double r) { return r < 0.1 * kRefresh; }))
        << "minimised, the frames nearly stop: " << Title(id);
    for (int read = 0; read < 40; ++read) // over a few seconds
        EXPECT_LT(TitleRate(id), 0.1 * kRefresh) << Title(id);
    ASSERT_EQ(x.Client({"xdotool", "windowactivate", "--sync", id}).status, 0);
    EXPECT_TRUE(rateHolds([](double r) { return r > kLeastShare * kRefresh; }))
        << "shown again, the frames come back: " << Title(id);
    Type("q");
    EXPECT_EQ(WaitKiv(), 0) << Out() << Err();
}

// The frame a window manager put around a window: left, right, top, bottom.
struct Frame {
    int left = -1, right = -1, top = -1, bottom = -1;
};

class ManagedWindowSession : public WindowSession {
protected:
    void SetUp() override {
        WindowSession::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *p : {"openbox", "xprop", "xwininfo"})
            if (FindProgram(p).empty())
                GTEST_SKIP() << p << " is not installed (scripts/deps.sh lists it)";
        ASSERT_TRUE(StartWindowManager()) << "openbox did not take the display";
    }
    Frame FrameOf(const std::string &id) {
        Frame f;
        std::smatch m;
        std::string t = x.Client({"xprop", "-id", id, "_NET_FRAME_EXTENTS"}).out;
        if (std::regex_search(t, m, std::regex("= ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)")))
            f = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
        return f;
    }
    // Where the window's inside is on the screen (xdotool counts a reparented window's frame
    // offset twice).
    Geometry Absolute(const std::string &id) {
        Geometry g;
        std::smatch m;
        std::string t = x.Client({"xwininfo", "-id", id}).out;
        if (std::regex_search(t, m, std::regex("Absolute upper-left X: +(-?[0-9]+)")))
            g.x = std::stoi(m[1]);
        if (std::regex_search(t, m, std::regex("Absolute upper-left Y: +(-?[0-9]+)")))
            g.y = std::stoi(m[1]);
        if (std::regex_search(t, m, std::regex("Width: +([0-9]+)")))
            g.width = std::stoi(m[1]);
        if (std::regex_search(t, m, std::regex("Height: +([0-9]+)")))
            g.height = std::stoi(m[1]);
        return g;
    }
};

TEST_F(ManagedWindowSession, WReturnsTheWindowToWhereTheUserMovedIt) {
    StartKiv();
    std::string id = WaitSize(kHalfWidth, kHalfHeight);
    ASSERT_FALSE(id.empty()) << Out() << Err();
    Geometry first = Where(id);
    ASSERT_EQ(x.Client({"xdotool", "windowmove", "--sync", id, "37", "81"}).status, 0);
    Geometry moved;
    ASSERT_TRUE(TmuxSession::WaitFor([&] {
        moved = Where(id);
        return moved.x != first.x || moved.y != first.y;
    })) << "the window did not move";
    Type("f");
    ASSERT_FALSE(WaitSize(XServer::kWidth, XServer::kHeight).empty()) << "f covers the display";
    Type("w");
    ASSERT_FALSE(WaitSize(kHalfWidth, kHalfHeight).empty()) << "w gives the window back";
    Geometry back;
    EXPECT_TRUE(TmuxSession::WaitFor([&] {
        back = Where(id);
        return back.x == moved.x && back.y == moved.y;
    })) << "back at "
        << back.x << "," << back.y << ", moved to " << moved.x << "," << moved.y;
    Type("q");
    EXPECT_EQ(WaitKiv(), 0) << Out() << Err();
}

TEST_F(ManagedWindowSession, TheDesktopSizedModeFitsWithItsTitleBar) {
    StartKiv();
    ASSERT_FALSE(WaitSize(kHalfWidth, kHalfHeight).empty()) << Out() << Err();
    Type("2");
    std::string id;
    Geometry g;
    Frame f;
    // Mode 2's window, framed, wholly on the screen and filling its height.
    bool fits = TmuxSession::WaitFor([&] {
        id = Window();
        if (id.empty())
            return false;
        g = Absolute(id);
        f = FrameOf(id);
        return g.width > kHalfWidth && f.top > 0 && g.y - f.top >= 0 && g.x - f.left >= 0 &&
               g.x + g.width + f.right <= XServer::kWidth &&
               g.y + g.height + f.bottom <= XServer::kHeight &&
               g.height + f.top + f.bottom >= XServer::kHeight - 2;
    });
    EXPECT_TRUE(fits) << g.x << "," << g.y << " " << g.width << "x" << g.height << " in a frame of "
                      << f.left << "," << f.right << "," << f.top << "," << f.bottom;
    Type("q");
    EXPECT_EQ(WaitKiv(), 0) << Out() << Err();
}

TEST_F(WindowSession, WithoutADisplayInitFailsAndTheTerminalStillQuits) {
    if (TmuxSession::Program().empty())
        GTEST_SKIP() << "tmux is not installed (scripts/deps.sh lists it)";
    StartInTerminal("");
    EXPECT_TRUE(PaneShows("Screen failed call to init.")) << session->Everything();
    EXPECT_TRUE(PaneShows("The window screen could not open a display")) << session->Everything();
    session->Type("q");
    EXPECT_EQ(EndedInTerminal(), 0) << session->Everything() << ReadText(dir / "err.txt");
    EXPECT_EQ(ReadText(dir / "after.stty"), ReadText(dir / "before.stty"));
}

TEST_F(WindowSession, WithoutADisplayTheModeNamesSayTheyAreGuesses) {
    if (TmuxSession::Program().empty())
        GTEST_SKIP() << "tmux is not installed (scripts/deps.sh lists it)";
    StartInTerminal("");
    ASSERT_TRUE(PaneShows("Screen failed call to init.")) << session->Everything();
    session->Type("l");
    EXPECT_TRUE(PaneShows("Name: Windowed 640x480 (guessed: no display could be probed)\n"))
        << session->Everything();
    EXPECT_TRUE(PaneShows("Name: Windowed 1280x720 (guessed: no display could be probed)\n"))
        << session->Everything();
    session->Type("q");
    EXPECT_EQ(EndedInTerminal(), 0) << session->Everything() << ReadText(dir / "err.txt");
    EXPECT_EQ(session->Everything().find("Name: Fullscreen"), std::string::npos)
        << "no fullscreen sizes are made up";
}

TEST_F(WindowSession, TheTerminalsKeysSteerTheWindowedRun) {
    if (TmuxSession::Program().empty())
        GTEST_SKIP() << "tmux is not installed (scripts/deps.sh lists it)";
    StartInTerminal(x.Display());
    ASSERT_FALSE(WaitSize(kHalfWidth, kHalfHeight).empty()) << session->Everything();
    session->Type("0");
    EXPECT_FALSE(WaitSize(640, 480).empty()) << session->Everything();
    session->Type("q");
    EXPECT_EQ(EndedInTerminal(), 0) << session->Everything() << ReadText(dir / "err.txt");
    EXPECT_EQ(ReadText(dir / "after.stty"), ReadText(dir / "before.stty"));
    EXPECT_TRUE(Window().empty()) << "the window went with the run";
}

// No display and keys from a pipe: the keys steer the run and their end ends it, as with the
// term add-on (nothing else could end it).
TEST_F(WindowSession, WithoutADisplayPipedKeysAndTheirEndEndTheRun) {
    struct Case {
        const char *what, *keys, *shows;
    };
    for (const Case &c : {Case{"q", "q", "Screen failed call to init."},
                          Case{"the end of input", "", "Screen failed call to init."},
                          Case{"l, then the end", "l", "Listing modes."}}) {
        ChildProcess::Result r =
            ChildProcess::Run({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                               "/usr/bin/timeout", "60", KIV_EXE},
                              c.keys, dir.string());
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_NE(r.out.find(c.shows), std::string::npos) << c.what << ": " << r.out;
    }
}

} // namespace
