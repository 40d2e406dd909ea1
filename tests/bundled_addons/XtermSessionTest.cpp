//===- tests/bundled_addons/XtermSessionTest.cpp - The terminal picture as an emulator draws it -===//
// kiv with the term add-on in an xterm on an Xvfb of the test's own, with a TrueType font: such
// a font draws the block glyphs a little off the cell, so whatever colour the cell's background
// or a neighbour's glyph left there shows at the glyph's edges. The screen is read back with
// xwd while the scene turns; the sky, away from the meshes, must hold only the sky's colours.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>

#include "Palette.h"
#include "PngFile.h"
#include "SceneModel.h"
#include "XwdImage.h"
#include "tests/support/TmuxSession.h"
#include "tests/support/XServer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCols = 100, kRows = 30;

struct Depth {
    int bits;
    const char *colorterm; // what makes the add-on offer this depth first
};
void PrintTo(const Depth &d, std::ostream *os) {
    *os << d.bits << "-bit";
}

class XtermSession : public testing::TestWithParam<Depth> {
protected:
    void SetUp() override {
        for (const char *p : {"Xvfb", "xterm", "xwd", "xdotool"})
            if (FindProgram(p).empty())
                GTEST_SKIP() << p << " is not installed (scripts/deps.sh lists it)";
        std::string pattern = (fs::temp_directory_path() / "kiv-xterm-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
        dir = pattern;
        ASSERT_EQ(ChildProcess::Run({KIV_KIVREP, "init", "kiv.rep"}, "", dir.string()).status, 0);
        ChildProcess::Result r = ChildProcess::Run(
            {KIV_KIVREP, "register", "kiv.rep", KIV_TERM_IMAGE, KIV_TIMER_IMAGE}, "", dir.string());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_TRUE(x.Start()) << "Xvfb did not start";
    }
    void TearDown() override {
        if (xterm > 0) {
            // A test that stopped early leaves kiv running: it is asked to end, so that it is
            // gone before its folder.
            if (!fs::exists(dir / "status") && !Window().empty()) {
                x.Client({"xdotool", "type", "q"});
                TmuxSession::WaitFor([&] { return fs::exists(dir / "status"); });
            }
            kill(xterm, SIGKILL);
            int status;
            waitpid(xterm, &status, 0);
        }
        x.Stop();
        if (!dir.empty())
            fs::remove_all(dir);
    }

    void StartXterm(const Depth &depth) {
        std::ofstream script(dir / "session.sh");
        script << "cd '" << dir.string() << "'\n"
               << (depth.colorterm ? std::string("export COLORTERM=") + depth.colorterm + "\n"
                                   : std::string("unset COLORTERM\n"))
               << "'" << KIV_EXE << "' 2> err.txt\n"
               << "echo $? > status\n";
        script.close();
        ASSERT_TRUE(script);
        std::string program = FindProgram("xterm");
        std::string geometry = std::to_string(kCols) + "x" + std::to_string(kRows) + "+0+0";
        xterm = fork();
        if (xterm == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            setenv("DISPLAY", x.Display().c_str(), 1);
            // No border inside the window, so that the cells start at its corner; the
            // emulator's own colours are white on black, which the scene never shows.
            std::string path = (dir / "session.sh").string();
            execl(program.c_str(), program.c_str(), "-fa", "DejaVu Sans Mono", "-fs", "9", "-b",
                  "0", "-bg", "#ffffff", "-fg", "#000000", "-geometry", geometry.c_str(), "-e",
                  "sh", path.c_str(), nullptr);
            _exit(127);
        }
        ASSERT_GT(xterm, 0);
    }
    std::string Window() {
        ChildProcess::Result r =
            x.Client({"xdotool", "search", "--onlyvisible", "--class", "xterm"});
        return r.status == 0 ? r.out.substr(0, r.out.find('\n')) : "";
    }
    bool Shot(const std::string &id, XwdImage &image) {
        ChildProcess::Result r = x.Client({"xwd", "-silent", "-nobdrs", "-id", id});
        std::string why;
        return r.status == 0 && image.Read(r.out, why);
    }

    fs::path dir;
    XServer x;
    pid_t xterm = -1;
};

int Distance(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// How far p is from the nearest blend of two of the colours (a glyph's soft edge mixes the two
// colours either side of it).
int FromBlends(Rgb p, const std::vector<Rgb> &colours) {
    int best = 255;
    for (size_t i = 0; i < colours.size(); ++i)
        for (size_t j = i; j < colours.size(); ++j)
            for (int k = 0; k <= 16; ++k) {
                auto mix = [&](uint8_t a, uint8_t b) {
                    return uint8_t((a * (16 - k) + b * k) / 16);
                };
                Rgb q{mix(colours[i].r, colours[j].r), mix(colours[i].g, colours[j].g),
                      mix(colours[i].b, colours[j].b)};
                best = std::min(best, Distance(p, q));
            }
    return best;
}

// The colours the sky is sent in at a depth: the gradient's, as the palette codes them.
std::vector<Rgb> SkyColours(int depth) {
    Palette palette(depth);
    std::vector<Rgb> out;
    Rgb last{0, 0, 0};
    for (int k = 0; k <= 256; ++k) {
        auto lerp = [&](uint8_t a, uint8_t b) { return uint8_t(a + (b - a) * k / 256); };
        Rgb c{lerp(SceneModel::kSkyTop.r, SceneModel::kSkyBottom.r),
              lerp(SceneModel::kSkyTop.g, SceneModel::kSkyBottom.g),
              lerp(SceneModel::kSkyTop.b, SceneModel::kSkyBottom.b)};
        uint32_t code = palette.Code(c);
        Rgb shown = depth == 24 ? Rgb{uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)}
                                : Palette::Entry256(code);
        if (out.empty() || shown.Packed() != last.Packed())
            out.push_back(shown);
        last = shown;
    }
    return out;
}

constexpr Rgb kTermBackground{255, 255, 255};

TEST_P(XtermSession, TheSkyHoldsOnlyTheColoursSentForIt) {
    const Depth depth = GetParam();
    StartXterm(depth);
    std::string id;
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return !(id = Window()).empty(); })) << "no xterm";
    XwdImage image;
    // The picture is up once the emulator's corner cell shows the sky.
    ASSERT_TRUE(TmuxSession::WaitFor([&] {
        return Shot(id, image) && image.width > 0 &&
               Distance(image.At(2, 2), kTermBackground) > 100;
    })) << "no picture in the xterm";
    const int cellW = image.width / kCols, cellH = image.height / kRows;
    ASSERT_GE(cellW, 4);
    ASSERT_GE(cellH, 8);

    // Mode 0 is the largest picture in the depth this terminal offers first.
    ASSERT_EQ(x.Client({"xdotool", "windowfocus", "--sync", id}).status, 0);
    ASSERT_EQ(x.Client({"xdotool", "type", "0"}).status, 0);

    const std::vector<Rgb> sky = SkyColours(depth.bits);
    ASSERT_GE(sky.size(), 2u);
    auto isSky = [&](Rgb p) { return FromBlends(p, sky) <= 3; };
    // The picture's cells: from the corner, as far as the sky reaches along the top row and down
    // the first column (the meshes stay in the middle).
    auto cellsOfPicture = [&](int &cols, int &rows) {
        cols = rows = 0;
        while (cols < kCols && isSky(image.At(cols * cellW + cellW / 2, cellH / 4)))
            ++cols;
        while (rows < kRows && isSky(image.At(cellW / 2, rows * cellH + cellH / 4)))
            ++rows;
    };
    int cols = 0, rows = 0;
    ASSERT_TRUE(TmuxSession::WaitFor([&] {
        if (!Shot(id, image))
            return false;
        cellsOfPicture(cols, rows);
        // A shot may catch a frame part-way through the emulator's drawing: wait for a whole one.
        return cols == kCols && rows >= kRows / 2;
    })) << "mode 0 fills the width and half the height at least; the picture is "
        << cols << " cells wide and " << rows << " high";

    // Each shot while the scene turns: a cell that is sky, with sky all around it (a glyph's
    // edge mixes the colours of neighbours that are drawn now), holds nothing but sky.
    std::map<uint32_t, int> cache;
    auto skyAt = [&](int px, int py) {
        Rgb p = image.At(px, py);
        auto [at, fresh] = cache.try_emplace(p.Packed(), 0);
        if (fresh)
            at->second = isSky(p) ? 1 : 2;
        return at->second == 1;
    };
    int moved = 0, shots = 0;
    size_t checkedCells = 0;
    std::vector<Rgb> last;
    while (moved < 40) {
        ASSERT_TRUE(Shot(id, image));
        ASSERT_LT(++shots, 2000) << "the picture does not move";
        std::vector<Rgb> now;
        for (int py = 0; py < rows * cellH; py += cellH / 2)
            for (int px = 0; px < cols * cellW; px += cellW)
                now.push_back(image.At(px + cellW / 2, py + cellH / 4));
        if (!last.empty() && now.size() == last.size() &&
            !std::equal(now.begin(), now.end(), last.begin(),
                        [](Rgb a, Rgb b) { return a.Packed() == b.Packed(); }))
            ++moved;
        last = now;

        std::vector<char> skyCell(size_t(cols * rows));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                skyCell[size_t(r * cols + c)] =
                    skyAt(c * cellW + cellW / 2, r * cellH + cellH / 4) &&
                    skyAt(c * cellW + cellW / 2, r * cellH + 3 * cellH / 4);
        for (int r = 1; r + 1 < rows; ++r)
            for (int c = 1; c + 1 < cols; ++c) {
                bool around = true;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        around = around && skyCell[size_t((r + dr) * cols + c + dc)];
                if (!around)
                    continue;
                ++checkedCells;
                // Not the last pixel column: the glyph of the cell to the right spills its soft
                // left edge into it, and that faint fringe stays until this cell is drawn again
                // (a limit left as it is: clearing it would mean resending unchanged cells).
                for (int py = r * cellH; py < (r + 1) * cellH; ++py)
                    for (int px = c * cellW; px < (c + 1) * cellW - 1; ++px)
                        ASSERT_TRUE(skyAt(px, py))
                            << "shot " << shots << ": pixel " << px << "," << py << " of sky cell "
                            << c << "," << r << " is " << int(image.At(px, py).r) << ","
                            << int(image.At(px, py).g) << "," << int(image.At(px, py).b);
            }
    }
    EXPECT_GT(checkedCells, size_t(40 * cols * rows / 2)) << "most of the picture is sky";

    // The README's picture: the largest mode's cells, as the emulator shows them.
    const char *name = depth.bits == 24 ? "KIV_TERM_SCREENSHOT" : "KIV_TERM256_SCREENSHOT";
    if (const char *keep = std::getenv(name)) {
        std::vector<Rgb> cut;
        for (int py = 0; py < rows * cellH; ++py)
            for (int px = 0; px < cols * cellW; ++px)
                cut.push_back(image.At(px, py));
        EXPECT_TRUE(WritePng(keep, cols * cellW, rows * cellH, cut));
    }

    ASSERT_EQ(x.Client({"xdotool", "type", "q"}).status, 0);
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return fs::exists(dir / "status"); }));
    std::ifstream status(dir / "status");
    int code = -1;
    status >> code;
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, XtermSession,
                         testing::Values(Depth{24, "truecolor"}, Depth{8, nullptr}),
                         [](const testing::TestParamInfo<Depth> &depth) {
                             return depth.param.bits == 24 ? std::string("Direct")
                                                           : std::string("Palette256");
                         });

} // namespace
