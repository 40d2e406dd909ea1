//===- addons/term/FrameEncoder.cpp - Only the cells that changed, as terminal bytes ---===//
#include "FrameEncoder.h"
#include "Decimal.h"

#include <algorithm>

namespace {

const char kUpperHalf[] = "\xe2\x96\x80";
const char kLowerHalf[] = "\xe2\x96\x84";
constexpr uint32_t kUnknown = ~0u; // no palette code has this value

// The colours set so far in this picture. Both start unknown, so the first one needed is always
// written out.
struct Pen {
    uint32_t fg = kUnknown, bg = kUnknown;

    // Passing kUnknown for a colour means that it does not matter and is left alone. Both changes
    // share one sequence: in 256 colours, foreground 196 and background 21 give
    // ESC[38;5;196;48;5;21m.
    void Set(std::string &out, const Palette &palette, uint32_t wantFg, uint32_t wantBg) {
        bool changeFg = wantFg != kUnknown && wantFg != fg;
        bool changeBg = wantBg != kUnknown && wantBg != bg;
        if (!changeFg && !changeBg)
            return;
        out += "\x1b[";
        if (changeFg) {
            out += "38";
            palette.AppendParameters(out, wantFg);
            fg = wantFg;
        }
        if (changeBg) {
            if (changeFg)
                out += ';';
            out += "48";
            palette.AppendParameters(out, wantBg);
            bg = wantBg;
        }
        out += 'm';
    }
};

} // namespace

// Negative sizes become an empty area and origins are kept at 1 or more. Clearing valid matters: a
// fresh Cell holds code 0, which is also black in 24-bit colour, so black cells would otherwise
// pass for already sent.
void FrameEncoder::Place(int c, int r, int row, int col) {
    cols = std::max(c, 0);
    rows = std::max(r, 0);
    originRow = std::max(row, 1);
    originCol = std::max(col, 1);
    shown.assign(size_t(cols) * size_t(rows), Cell{});
    valid = false;
}

// Walks the cells row by row, skips those equal to what was last sent, and for the others moves
// the cursor if needed, sets the pen and writes one glyph. The array must hold cols * rows cells.
size_t FrameEncoder::Encode(const Cell *cells, const Palette &palette, std::string &out) {
    Pen pen;
    bool cursorKnown = false;
    int curRow = 0, curCol = 0;
    size_t sent = 0;
    for (int r = 0; r < rows; ++r) {
        const Cell *line = cells + size_t(r) * size_t(cols);
        Cell *was = shown.data() + size_t(r) * size_t(cols);
        for (int c = 0; c < cols; ++c) {
            const Cell want = line[c];
            if (valid && want == was[c])
                continue;
            // Within a row a relative move is enough. From column 5 to column 9 it is ESC[4C; for
            // a single step the number is left out, as the terminal takes 1 by default.
            if (cursorKnown && curRow == r && c > curCol) {
                out += "\x1b[";
                if (c - curCol > 1)
                    AppendNumber(out, uint32_t(c - curCol));
                out += 'C';
            } else if (!cursorKnown || curRow != r || curCol != c) {
                // An absolute move, for the first cell sent and for a new row. Terminal positions
                // count from 1, as the origins do: origin row 3, column 5 puts cell r = 2, c = 4
                // at ESC[5;9H.
                out += "\x1b[";
                AppendNumber(out, uint32_t(originRow + r));
                out += ';';
                AppendNumber(out, uint32_t(originCol + c));
                out += 'H';
            }
            if (want.top == want.bottom) {
                // A space on its background: a full block in the foreground colour would let
                // the cell's background show at the glyph's edges in terminals whose fonts
                // draw it a little short, and that colour may be long gone from the picture.
                pen.Set(out, palette, kUnknown, want.top);
                out += ' ';
            } else {
                // Each cost is the number of colours to change, 0 to 2. With foreground 7 and
                // background 3, a cell of top 3 and bottom 7 costs 2 as an upper half but 0 as a
                // lower half. A tie takes the upper half.
                int upperCost = (pen.fg != want.top) + (pen.bg != want.bottom);
                int lowerCost = (pen.fg != want.bottom) + (pen.bg != want.top);
                if (lowerCost < upperCost) {
                    pen.Set(out, palette, want.bottom, want.top);
                    out += kLowerHalf;
                } else {
                    pen.Set(out, palette, want.top, want.bottom);
                    out += kUpperHalf;
                }
            }
            was[c] = want;
            cursorKnown = true;
            curRow = r;
            // Writing a glyph moves the cursor one to the right. After the last column the next
            // cell lies in another row, so it gets an absolute move and nothing depends on how the
            // terminal wraps.
            curCol = c + 1;
            ++sent;
        }
    }
    // Set only after the loop, which reads it for each cell: a forgotten picture has to go out
    // whole.
    valid = true;
    return sent;
}
