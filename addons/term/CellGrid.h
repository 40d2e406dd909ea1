//===- addons/term/CellGrid.h - A raster folded into character cells -*- C++ -*-===//
// Each cell takes two pixels, one above the other; a raster of odd height leaves its last row
// out.
//===----------------------------------------------------------------------===//
#pragma once

#include <vector>

#include "Cell.h"
#include "Palette.h"
#include "SoftRaster.h"

class CellGrid {
public:
    void FromRaster(const SoftRaster &raster, const Palette &palette);

    int Cols() const { return cols; }
    int Rows() const { return rows; }
    const Cell *Cells() const { return cells.data(); }
    const Cell &At(int col, int row) const {
        return cells[size_t(row) * size_t(cols) + size_t(col)];
    }

private:
    int cols = 0, rows = 0;
    std::vector<Cell> cells;
};
