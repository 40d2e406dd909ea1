//===- tests/bundled_addons/EncoderTest.cpp - Palette, cells and the changed-cell encoder ---===//
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>

#include "CellGrid.h"
#include "CellScreenModel.h"
#include "FrameEncoder.h"
#include "Palette.h"
#include "Scene.h"

namespace {

TEST(Palette, EveryEntryIsItsOwnNearest) {
    for (uint32_t i = 16; i < 256; ++i)
        EXPECT_EQ(Palette::Nearest256(Palette::Entry256(i)), i) << i;
}

TEST(Palette, NearestEntriesOfKnownColours) {
    struct Case {
        Rgb colour;
        uint32_t index;
    } cases[] = {
        {{0, 0, 0}, 16},        {{255, 255, 255}, 231}, {{255, 0, 0}, 196}, {{0, 0, 255}, 21},
        {{128, 128, 128}, 244}, {{250, 240, 10}, 226},  {{100, 0, 0}, 52},  {{12, 12, 12}, 232},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Palette::Nearest256(c.colour), c.index)
            << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
}

TEST(Palette, DirectColoursKeepEveryLevel) {
    std::set<uint32_t> levels;
    for (int v = 0; v < 256; ++v) {
        uint32_t code = Palette(24).Code({uint8_t(v), 0, 0});
        EXPECT_EQ(code, uint32_t(v) << 16) << v;
        levels.insert(code);
        EXPECT_EQ(Palette(24).Code({3, uint8_t(v), uint8_t(255 - v)}),
                  0x030000u | uint32_t(v) << 8 | uint32_t(255 - v));
    }
    EXPECT_EQ(levels.size(), 256u);
}

// The sky of a real frame is a gradient of 41 blue levels and 21 green ones over the picture's
// height; a 24-bit frame keeps them all, where 32 levels a channel left a few wide bands.
TEST(Palette, ADirectColourFrameKeepsTheGradientsLevels) {
    Scene scene;
    SoftRaster raster;
    raster.Resize(100, 120);
    scene.Clear(raster);
    scene.Draw(raster, 1.5);
    CellGrid grid;
    grid.FromRaster(raster, Palette(24));
    std::set<uint32_t> blue, green;
    for (int r = 0; r < grid.Rows(); ++r)
        for (uint32_t code : {grid.At(0, r).top, grid.At(0, r).bottom}) { // the sky's edge
            blue.insert(code & 0xff);
            green.insert(code >> 8 & 0xff);
        }
    EXPECT_EQ(blue.size(), size_t(Scene::kSkyTop.b - Scene::kSkyBottom.b + 1));
    EXPECT_GT(blue.size(), 32u);
    EXPECT_EQ(green.size(), size_t(Scene::kSkyTop.g - Scene::kSkyBottom.g + 1));

    // A gradient over the whole range: every level of every channel.
    raster.Resize(4, 512);
    raster.Clear({255, 0, 255}, {0, 255, 0});
    grid.FromRaster(raster, Palette(24));
    std::set<uint32_t> channel[3];
    for (int r = 0; r < grid.Rows(); ++r)
        for (uint32_t code : {grid.At(2, r).top, grid.At(2, r).bottom})
            for (int k = 0; k < 3; ++k)
                channel[k].insert(code >> (8 * k) & 0xff);
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(channel[k].size(), 250u) << "channel " << k;
}

TEST(Palette, ParametersForBothDepths) {
    std::string out;
    Palette(24).AppendParameters(out, 0x0114ff);
    EXPECT_EQ(out, ";2;1;20;255");
    out.clear();
    Palette(8).AppendParameters(out, Palette(8).Code({255, 0, 0}));
    EXPECT_EQ(out, ";5;196");
    EXPECT_EQ(Palette(24).Depth(), 24);
    EXPECT_EQ(Palette(16).Depth(), 8);
}

TEST(CellGrid, PairsPixelRowsIntoCells) {
    SoftRaster r;
    r.Resize(3, 5); // the fifth row has no partner and is left out
    r.Clear({10, 0, 0}, {50, 0, 0});
    CellGrid g;
    Palette p(24);
    g.FromRaster(r, p);
    ASSERT_EQ(g.Cols(), 3);
    ASSERT_EQ(g.Rows(), 2);
    EXPECT_EQ(g.At(1, 0).top, p.Code(r.At(1, 0)));
    EXPECT_EQ(g.At(1, 0).bottom, p.Code(r.At(1, 1)));
    EXPECT_EQ(g.At(2, 1).top, p.Code(r.At(2, 2)));
    EXPECT_EQ(g.At(2, 1).bottom, p.Code(r.At(2, 3)));
}

class Frames : public testing::TestWithParam<int> {};

// Random pictures, each one a few changes away from the last: whatever the encoder sends,
// replayed on a terminal whose pen and cursor another writer moved, must give the picture.
TEST_P(Frames, ReplayedDiffsGiveEveryPicture) {
    const int depth = GetParam();
    const Palette palette(depth);
    const int cols = 23, rows = 9;
    std::mt19937 rng(static_cast<std::mt19937::result_type>(depth));
    auto colour = [&] {
        // Few colours, so that equal halves and matching pens happen often.
        static const Rgb some[] = {
            {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {20, 30, 200}, {255, 255, 255}};
        return palette.Code(some[rng() % 5]);
    };
    std::vector<Cell> cells(size_t(cols * rows));
    for (Cell &c : cells)
        c = Cell{colour(), colour()};

    FrameEncoder enc;
    enc.Place(cols, rows, 3, 5); // the picture sits at row 3, column 5
    CellScreenModel term(cols + 10, rows + 5);
    size_t fullBytes = 0;
    for (int frame = 0; frame < 200; ++frame) {
        int changes = frame == 0 ? 0 : int(rng() % 40);
        for (int k = 0; k < changes; ++k)
            cells[rng() % cells.size()] = Cell{colour(), colour()};
        if (frame == 120)
            enc.Forget();
        std::string out;
        size_t sent = enc.Encode(cells.data(), palette, out);
        term.Scramble(colour(), colour(), int(rng() % 5) + 1, int(rng() % 5) + 1);
        term.Apply(out);
        if (HasFatalFailure())
            return;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                ASSERT_EQ(term.At(c + 4, r + 2), cells[size_t(r * cols + c)])
                    << "frame " << frame << " cell " << c << "," << r;
        if (frame == 0 || frame == 120) {
            EXPECT_EQ(sent, cells.size()) << "frame " << frame << " goes out whole";
            fullBytes = out.size();
        } else {
            EXPECT_LE(sent, size_t(changes)) << "frame " << frame;
            EXPECT_LT(out.size(), fullBytes) << "frame " << frame;
        }
    }
    // Nothing outside the picture was written.
    for (int r = 0; r < term.Rows(); ++r)
        for (int c = 0; c < term.Cols(); ++c)
            if (r < 2 || r >= rows + 2 || c < 4 || c >= cols + 4) {
                EXPECT_EQ(term.At(c, r), Cell{}) << c << "," << r;
            }
}

// A terminal whose font draws the block glyphs a little short shows the cell's background at
// their edges. Whatever the pen held before, a cell of one colour must be written on that very
// background, and a cell of two on one of its own two: a full block in the foreground colour on
// an old background leaves thin lines of that old colour behind as the picture moves.
TEST_P(Frames, NoOtherColourShowsAtAGlyphsEdge) {
    const Palette palette(GetParam());
    const int cols = 17, rows = 7;
    std::mt19937 rng(7);
    const uint32_t some[] = {palette.Code({0, 0, 0}), palette.Code({255, 0, 0}),
                             palette.Code({20, 30, 200})};
    std::vector<Cell> cells(size_t(cols * rows));
    FrameEncoder enc;
    enc.Place(cols, rows, 1, 1);
    CellScreenModel term(cols, rows);
    for (int frame = 0; frame < 100; ++frame) {
        for (Cell &c : cells)
            if (frame == 0 || rng() % 4 == 0) {
                // Mostly one colour, as the sky and the faces are.
                uint32_t top = some[rng() % 3];
                c = Cell{top, rng() % 3 == 0 ? some[rng() % 3] : top};
            }
        std::string out;
        enc.Encode(cells.data(), palette, out);
        term.Scramble(some[rng() % 3], some[rng() % 3], 1, 1);
        term.Apply(out);
        if (HasFatalFailure())
            return;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                Cell want = cells[size_t(r * cols + c)];
                ASSERT_EQ(term.At(c, r), want) << "frame " << frame;
                uint32_t edge = term.EdgeAt(c, r);
                ASSERT_TRUE(edge == want.top || edge == want.bottom)
                    << "frame " << frame << " cell " << c << "," << r << " is on background "
                    << edge << ", not its own " << want.top << "/" << want.bottom;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, Frames, testing::Values(24, 8));

TEST(FrameEncoder, AnUnchangedPictureSendsNothing) {
    Palette p(24);
    std::vector<Cell> cells(40, Cell{1, 2});
    FrameEncoder enc;
    enc.Place(8, 5, 1, 1);
    std::string out;
    EXPECT_EQ(enc.Encode(cells.data(), p, out), 40u);
    out.clear();
    EXPECT_EQ(enc.Encode(cells.data(), p, out), 0u);
    EXPECT_EQ(out, "");
}

TEST(FrameEncoder, SkipsShortGapsWithoutRepositioning) {
    Palette p(24);
    std::vector<Cell> cells(10, Cell{0x010203, 0x010203});
    FrameEncoder enc;
    enc.Place(10, 1, 4, 7);
    std::string out;
    enc.Encode(cells.data(), p, out);
    cells[2] = cells[6] = Cell{0x0000ff, 0x0000ff};
    out.clear();
    enc.Encode(cells.data(), p, out);
    // One absolute move to the first change, a relative one over the three unchanged cells,
    // one colour change and two spaces.
    EXPECT_EQ(out, "\x1b[4;9H\x1b[48;2;0;0;255m \x1b[3C ");
}

} // namespace
