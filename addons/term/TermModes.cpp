//===- addons/term/TermModes.cpp - The modes a terminal of some size can show ---===//
#include "TermModes.h"

#include <algorithm>
#include <cstring>
#include <string>

// Appends the large size before the half size for each depth, so the order of the list follows the
// two loops.
void TermModes::Build(int termCols, int termRows, bool directColour, ScreenModeList &modes) {
    // The output keeps a quarter of the rows, at least 1 and at most 6: 24 rows leave 24 - 1 - 6 =
    // 17 for the picture.
    const int roomRows = termRows - 1 - std::max(1, std::min(kOutputRows, termRows / 4));
    // The half picture is never below the smallest size, so the large one is twice that at least.
    const int largeCols = std::clamp(termCols, 2 * kSmallestCols, kLargestCols);
    const int largeRows = std::clamp(roomRows, 2 * kSmallestRows, kLargestRows);
    const int sizes[2][2] = {{largeCols, largeRows}, {largeCols / 2, largeRows / 2}};
    const int depths[2] = {24, 8};
    for (int d = directColour ? 0 : 1; d < 2; ++d) {
        for (const auto &size : sizes) {
            ScreenMode &m = modes.Add();
            // Must equal colorDepth, or TermScreen::RestoreState rejects the carried list.
            m.modeFlag = uint8_t(depths[d]);
            m.deviceId = 0;
            m.monitorId = 0;
            m.width = size[0];
            // Two pixels per cell row, so 17 rows give 34; TermScreen::Place halves it again.
            m.height = 2 * size[1];
            m.zDepth = 32;
            m.colorDepth = depths[d];
            m.accumDepth = 0;
            m.stencilDepth = 0;
            std::string name = "Terminal " + std::to_string(size[0]) + "x" +
                               std::to_string(size[1]) + " cells, " +
                               (depths[d] == 24 ? "24-bit colour" : "256 colours");
            m.name = name.c_str();
        }
    }
}

// Null, as getenv gives for an unset variable, counts as no; the match is exact, case included.
bool TermModes::DirectColour(const char *colorterm) {
    return colorterm &&
           (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}
