//===- tests/bundled_addons/LayoutTest.cpp - Placement of the picture and the term modes ---===//
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "TermLayout.h"
#include "TermModes.h"

namespace {

TEST(TermLayout, FitsThePictureAboveTheRateLineAndTheOutput) {
    // In the first row the picture starts at column (80 - 40) / 2 + 1 = 21, the rate line is row
    // 10 + 1 = 11 and output scrolls in rows 12 to 24. At 81 columns the odd one is left on the
    // right. A wish for 60 rows on a terminal of 24 is cut to 22, leaving one row for the rate
    // line and one for output; a terminal of two rows cannot hold all three, so Fit refuses.
    struct Case {
        int termCols, termRows, wantCols, wantRows;
        bool whole;
        bool fits;
        TermGeometry
            g; // termCols, termRows, cols, rows, pictureRow, pictureCol, status, top, bottom
    } cases[] = {
        {80, 24, 40, 10, true, true, {80, 24, 40, 10, 1, 21, 11, 12, 24}},
        {80, 24, 40, 10, false, true, {80, 24, 40, 10, 1, 1, 11, 12, 24}},
        {80, 24, 200, 60, true, true, {80, 24, 80, 22, 1, 1, 23, 24, 24}},
        {81, 24, 40, 10, true, true, {81, 24, 40, 10, 1, 21, 11, 12, 24}},
        {200, 60, 200, 53, false, true, {200, 60, 200, 53, 1, 1, 54, 55, 60}},
        {10, 3, 8, 4, true, true, {10, 3, 8, 1, 1, 2, 2, 3, 3}},
        {10, 2, 8, 4, true, false, {}},
        {0, 24, 8, 4, false, false, {}},
        {80, 24, 0, 4, false, false, {}},
    };
    for (const Case &c : cases) {
        TermGeometry g;
        bool fits = TermLayout::Fit(c.termCols, c.termRows, c.wantCols, c.wantRows, c.whole, g);
        std::string what = std::to_string(c.termCols) + "x" + std::to_string(c.termRows) + " " +
                           (c.whole ? "whole" : "window");
        ASSERT_EQ(fits, c.fits) << what;
        if (!fits)
            continue;
        EXPECT_EQ(g.cols, c.g.cols) << what;
        EXPECT_EQ(g.rows, c.g.rows) << what;
        EXPECT_EQ(g.pictureRow, c.g.pictureRow) << what;
        EXPECT_EQ(g.pictureCol, c.g.pictureCol) << what;
        EXPECT_EQ(g.statusRow, c.g.statusRow) << what;
        EXPECT_EQ(g.regionTop, c.g.regionTop) << what;
        EXPECT_EQ(g.regionBottom, c.g.regionBottom) << what;
        EXPECT_LE(g.pictureCol + g.cols - 1, c.termCols) << what;
    }
}

// The terminal modes a byte string leaves switched on: private modes by number, and the
// scrolling region ("region" while one is set).
std::set<std::string> ModesLeftOn(const std::string &bytes, std::set<std::string> on = {"?25"}) {
    // Matches an escape, a bracket, an optional question mark, parameters and one final letter.
    // Sequences of other shapes, such as ESC 7, are passed over.
    static const std::regex seq("\x1b\\[([?]?)([0-9;]*)([A-Za-z])");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), seq);
         it != std::sregex_iterator(); ++it) {
        const std::smatch &m = *it;
        std::string mark = m[1], params = m[2], final = m[3];
        if (mark == "?" && (final == "h" || final == "l")) {
            // The parameters are kept as one string, so an l clears a mode only if it spells them
            // exactly as the h did.
            if (final == "h")
                on.insert("?" + params);
            else
                on.erase("?" + params);
        } else if (final == "r") {
            // An r without parameters gives scrolling back to the full screen; with them it sets a
            // region.
            if (params.empty())
                on.erase("region");
            else
                on.insert("region");
        }
    }
    return on;
}

TEST(TermLayout, LeavingUndoesWhatEnteringSwitchedOn) {
    const std::set<std::string> before = {"?25"}; // a visible cursor
    for (bool whole : {true, false}) {
        TermGeometry g;
        // Twelve picture rows put the rate line on row 13, so both placements scroll in rows 14 to
        // 30, the region looked for below.
        ASSERT_TRUE(TermLayout::Fit(100, 30, 60, 12, whole, g));
        std::string enter, leave;
        TermLayout::Enter(g, whole, false, enter);
        TermLayout::Leave(g, whole, leave);
        std::set<std::string> during = ModesLeftOn(enter);
        EXPECT_TRUE(during.count("region")) << whole;
        EXPECT_FALSE(during.count("?25")) << "the cursor is hidden while drawing";
        EXPECT_EQ(during.count("?1049"), whole ? 1u : 0u)
            << "only the whole terminal is the alternate screen";
        // Replaying both strings in order must end at the starting state, which catches a mode
        // that Leave forgets as well as one it switches on itself.
        EXPECT_EQ(ModesLeftOn(enter + leave), before) << (whole ? "whole" : "window");
        EXPECT_NE(enter.find("\x1b[14;30r"), std::string::npos)
            << "output scrolls under the rate line";

        // Switching placement while running, and back.
        std::string other, otherLeave;
        TermGeometry h;
        ASSERT_TRUE(TermLayout::Fit(100, 30, 60, 12, !whole, h));
        TermLayout::Enter(h, !whole, true, other);
        TermLayout::Leave(h, !whole, otherLeave);
        EXPECT_EQ(ModesLeftOn(enter + leave + other + otherLeave), before);
    }
    // The restore string is a constant that knows no geometry, so it is tried against the
    // alternate screen, a hidden cursor and a region all at once.
    EXPECT_EQ(
        ModesLeftOn(std::string("\x1b[?1049h\x1b[?25l\x1b[3;9r") + TermLayout::kEmergencyRestore),
        before);
}

TEST(TermLayout, WindowLeaveWipesOnlyThePictureRows) {
    TermGeometry g;
    ASSERT_TRUE(TermLayout::Fit(50, 20, 30, 5, false, g));
    std::string leave;
    TermLayout::Leave(g, false, leave);
    std::set<int> wiped;
    // Captures the row of each move to column 1 that is directly followed by a whole-line erase.
    static const std::regex erase("\x1b\\[([0-9]+);1H\x1b\\[2K");
    for (auto it = std::sregex_iterator(leave.begin(), leave.end(), erase);
         it != std::sregex_iterator(); ++it)
        wiped.insert(std::stoi((*it)[1]));
    EXPECT_EQ(wiped, (std::set<int>{1, 2, 3, 4, 5, 6})) << "five picture rows and the rate line";
    EXPECT_LT(leave.find("\0337"), leave.find("\0338")) << "the output's cursor comes back";
}

TEST(TermLayout, StatusLineIsCutToTheTerminal) {
    TermGeometry g;
    ASSERT_TRUE(TermLayout::Fit(12, 10, 12, 4, true, g));
    std::string out;
    TermLayout::StatusLine(g, "Ri3D 29.9 fps 12 KiB", out);
    // Row 5 follows the four picture rows. The text stops after 12 characters, the terminal's
    // width, and the escape sequences do not count towards it.
    EXPECT_EQ(out, "\x1b[5;1H\x1b[0m\x1b[2KRi3D 29.9 fp");
}

TEST(TermModes, ModesFollowTheTerminal) {
    struct Case {
        int cols, rows;
        bool direct;
        size_t count;
    } cases[] = {
        {80, 24, true, 4}, {80, 24, false, 2},   {200, 60, true, 4},
        {5, 3, false, 2},  {2000, 900, true, 4},
    };
    for (const Case &c : cases) {
        ScreenModeList modes;
        TermModes::Build(c.cols, c.rows, c.direct, modes);
        std::string what = std::to_string(c.cols) + "x" + std::to_string(c.rows);
        ASSERT_EQ(modes.Count(), c.count) << what;
        EXPECT_EQ(modes[1].colorDepth, c.direct ? 24 : 8)
            << what << ": mode 1 has the best colours";
        EXPECT_LT(modes[1].width, modes[0].width) << what << ": mode 1 is the smaller picture";
        std::set<std::string> names;
        for (unsigned long i = 0; i < modes.Count(); ++i) {
            const ScreenMode &m = modes[i];
            names.insert(m.name.c_str());
            EXPECT_GE(m.width, TermModes::kSmallestCols) << what;
            EXPECT_LE(m.width, TermModes::kLargestCols) << what;
            EXPECT_EQ(m.height % 2, 0) << what << ": two pixels a row";
            EXPECT_LE(m.height / 2, TermModes::kLargestRows) << what;
            // Terminals under 20 x 12, here 5 x 3, are held only to the fixed limits above.
            if (c.cols >= 20 && c.rows >= 12) {
                EXPECT_LE(m.width, c.cols) << what;
                TermGeometry g;
                ASSERT_TRUE(TermLayout::Fit(c.cols, c.rows, m.width, m.height / 2, true, g));
                // Fit cuts a picture that is too tall, so equal rows show that nothing was cut.
                EXPECT_EQ(g.rows, m.height / 2) << what << ": the mode fits as it is";
                // On 24 rows a quarter is 6, so the rows below the rate line must number at least
                // the smaller of kOutputRows and 6.
                EXPECT_GE(c.rows - g.statusRow, std::min(TermModes::kOutputRows, c.rows / 4))
                    << what << ": room for the output";
            }
        }
        // A set drops duplicates, so a repeated name would make it smaller than the count.
        EXPECT_EQ(names.size(), size_t(c.count)) << what;
        modes.Clear();
        EXPECT_EQ(modes.Count(), 0u);
    }
}

TEST(TermModes, DirectColourFromTheEnvironment) {
    EXPECT_TRUE(TermModes::DirectColour("truecolor"));
    EXPECT_TRUE(TermModes::DirectColour("24bit"));
    // Null is what getenv gives for an unset variable, and it counts as no direct colour.
    EXPECT_FALSE(TermModes::DirectColour(nullptr));
    EXPECT_FALSE(TermModes::DirectColour(""));
    EXPECT_FALSE(TermModes::DirectColour("yes"));
}

} // namespace
