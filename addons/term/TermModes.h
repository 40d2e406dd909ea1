//===- addons/term/TermModes.h - The modes a terminal of some size can show -*- C++ -*-===//
// A large picture (all the rows the layout leaves) and a half-sized one, each in every colour
// depth the terminal has, the best depth first; so there are always at least two modes and
// mode 1 is the half-sized picture in the best colours. Widths and heights are in pixels:
// one per column, two per row.
//===----------------------------------------------------------------------===//
#pragma once

#include <kiv/kiv.h>

class TermModes {
public:
    static constexpr int kLargestCols = 400; // beyond this a frame is too much for a terminal
    static constexpr int kLargestRows = 150;
    static constexpr int kSmallestCols = 8; // of the half picture; a small terminal cuts it
    static constexpr int kSmallestRows = 4;
    static constexpr int kOutputRows = 6; // rows left under the large picture for the output

    // Fills modes (which must be empty) for a terminal of termCols x termRows.
    static void Build(int termCols, int termRows, bool directColour, ScreenModeList &modes);
    // Whether the environment says the terminal takes 24-bit colours.
    static bool DirectColour(const char *colorterm);
};
