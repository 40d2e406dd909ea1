//===- addons/term/TermLayout.cpp - Where the picture, the rate line and the output go ---===//
#include "TermLayout.h"

#include <algorithm>

namespace {

void Number(std::string &out, int v) {
    out += std::to_string(v);
}

void MoveTo(std::string &out, int row, int col) {
    out += "\x1b[";
    Number(out, row);
    out += ';';
    Number(out, col);
    out += 'H';
}

// Sets the scrolling region (which homes the cursor) and puts the cursor on its last row,
// where the next diagnostic line is written and scrolls the ones before it up.
void Region(const TermGeometry &g, std::string &out) {
    out += "\x1b[";
    Number(out, g.regionTop);
    out += ';';
    Number(out, g.regionBottom);
    out += 'r';
    MoveTo(out, g.regionBottom, 1);
}

} // namespace

// Leaves a region that is reset, the alternate screen, the cursor visible and plain colours;
// the cursor goes to the bottom row so the shell's prompt follows on a clean line.
const char TermLayout::kEmergencyRestore[] =
    "\x1b[?2026l\x1b[0m\x1b[r\x1b[?1049l\x1b[999;1H\x1b[?25h\r\n";

bool TermLayout::Fit(int termCols, int termRows, int wantCols, int wantRows, bool whole,
                     TermGeometry &g) {
    const int roomRows = termRows - 1 - kMinOutputRows;
    if (termCols < 1 || roomRows < 1 || wantCols < 1 || wantRows < 1)
        return false;
    g.termCols = termCols;
    g.termRows = termRows;
    g.cols = std::min(wantCols, termCols);
    g.rows = std::min(wantRows, roomRows);
    g.pictureRow = 1;
    g.pictureCol = whole ? 1 + (termCols - g.cols) / 2 : 1;
    g.statusRow = g.rows + 1;
    g.regionTop = g.statusRow + 1;
    g.regionBottom = termRows;
    return true;
}

void TermLayout::Enter(const TermGeometry &g, bool whole, bool anchored, std::string &out) {
    if (whole) {
        out += "\x1b[?1049h\x1b[H\x1b[2J";
    } else if (anchored) {
        // The rows the picture takes scroll up into the history, then come back blank at the
        // top: every other row of text stays where it was.
        out += "\x1b[r";
        MoveTo(out, g.termRows, 1);
        out.append(size_t(g.statusRow), '\n');
        MoveTo(out, 1, 1);
        out += "\x1b[";
        Number(out, g.statusRow);
        out += 'L';
    } else {
        // Where the text ends is not known: all of it scrolls up into the history instead of
        // being drawn over.
        MoveTo(out, g.termRows, 1);
        out.append(size_t(g.termRows), '\n');
        out += "\x1b[H\x1b[2J";
    }
    out += "\x1b[?25l";
    Region(g, out);
}

void TermLayout::Leave(const TermGeometry &g, bool whole, std::string &out) {
    out += "\x1b[0m";
    if (whole) {
        out += "\x1b[r\x1b[?1049l\x1b[?25h";
        return;
    }
    // The output stays where it is; the picture and the rate line are wiped.
    out += "\0337\x1b[r";
    for (int row = 1; row <= g.statusRow; ++row) {
        MoveTo(out, row, 1);
        out += "\x1b[2K";
    }
    out += "\0338\x1b[?25h";
}

void TermLayout::Refit(const TermGeometry &g, std::string &out) {
    out += "\x1b[0m\x1b[r\x1b[H\x1b[2J\x1b[?25l";
    Region(g, out);
}

void TermLayout::StatusLine(const TermGeometry &g, const std::string &text, std::string &out) {
    MoveTo(out, g.statusRow, 1);
    out += "\x1b[0m\x1b[2K";
    out.append(text, 0, size_t(std::max(g.termCols, 0)));
}
