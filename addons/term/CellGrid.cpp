//===- addons/term/CellGrid.cpp - A raster folded into character cells --------===//
#include "CellGrid.h"

// Folds pixel rows 2r and 2r + 1 into cell row r, turning each colour into its palette code on the
// way. The grid takes its size from the raster each time: 80 by 49 pixels give 80 columns and 24
// rows.
void CellGrid::FromRaster(const SoftRaster &raster, const Palette &palette) {
    cols = raster.Width();
    rows = raster.Height() / 2;
    cells.resize(size_t(cols) * size_t(rows));
    const Rgb *px = raster.Pixels();
    for (int r = 0; r < rows; ++r) {
        const Rgb *upper = px + size_t(2 * r) * size_t(cols);
        const Rgb *lower = upper + cols;
        Cell *out = cells.data() + size_t(r) * size_t(cols);
        for (int c = 0; c < cols; ++c)
            out[c] = Cell{palette.Code(upper[c]), palette.Code(lower[c])};
    }
}
