//===- addons/term/FrameEncoder.h - Only the cells that changed, as terminal bytes -*- C++ -*-===//
// Remembers the cells it last sent and writes, for the next picture, only the cells that
// differ: a cursor move where a run of unchanged cells is skipped, a colour change only where
// the pen must change, and of the half-block glyphs the one that needs the fewest changes. A
// cell of one colour is a space on that background, so that no other colour can show in it.
// Nothing is assumed about the pen or the cursor at the start of a picture, since other
// output may have come between two pictures.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Cell.h"
#include "Palette.h"

class FrameEncoder {
public:
    // cols x rows cells whose first sits at terminal row originRow, column originCol (from 1).
    // Forgets what was sent.
    void Place(int cols, int rows, int originRow, int originCol);
    // The next picture is sent whole.
    void Forget() { valid = false; }

    // Appends to out what turns the last picture sent into cells (Cols() x Rows() of them,
    // row by row); answers how many cells it sent.
    size_t Encode(const Cell *cells, const Palette &palette, std::string &out);

    int Cols() const { return cols; }
    int Rows() const { return rows; }

private:
    int cols = 0, rows = 0, originRow = 1, originCol = 1;
    std::vector<Cell> shown;
    bool valid = false;
};
