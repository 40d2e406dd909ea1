//===- addons/term/TermLayout.h - Where the picture, the rate line and the output go -*- C++
//-*-===//
// The picture takes the top rows, the rate line the row below it, and the rows under that
// form a scrolling region where the host's diagnostic lines go on scrolling, readable, while
// frames are drawn. Whole-terminal placement uses the alternate screen and centres the
// picture; window placement keeps the normal screen, its picture above the scrolling output.
// The output is kept at the bottom of its region, the cursor on the last row, so that a new
// placement can move it without knowing where the host's last line ended.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

struct TermGeometry {
    int termCols = 0, termRows = 0;
    int cols = 0, rows = 0;              // the picture in cells
    int pictureRow = 1, pictureCol = 1;  // its first cell, counted from 1
    int statusRow = 0;                   // the rate line
    int regionTop = 0, regionBottom = 0; // the scrolling output
};

class TermLayout {
public:
    static constexpr int kMinOutputRows = 1;

    // The picture of wantCols x wantRows cells, made smaller where the terminal is; false when
    // the terminal has no room for one row of picture, the rate line and the output.
    static bool Fit(int termCols, int termRows, int wantCols, int wantRows, bool whole,
                    TermGeometry &out);

    // Bytes that set the terminal up for g, and that put it back as it was. anchored: the
    // normal screen's text already ends on its last row (a window was there before), so it is
    // kept in place; otherwise it all scrolls up into the terminal's history first.
    static void Enter(const TermGeometry &g, bool whole, bool anchored, std::string &out);
    static void Leave(const TermGeometry &g, bool whole, std::string &out);
    // After the terminal changed size: the old placement's rows mean nothing any more.
    static void Refit(const TermGeometry &g, std::string &out);
    // The rate line: text cut to the terminal's width, or an empty row.
    static void StatusLine(const TermGeometry &g, const std::string &text, std::string &out);

    // What undoes any placement, fixed, for the emergency path of a dying process.
    static const char kEmergencyRestore[];
};
