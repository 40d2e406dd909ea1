//===- addons/term/Cell.h - One character cell of half-block pixels -*- C++ -*-===//
// The upper and lower pixel of a cell as palette codes.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

struct Cell {
    uint32_t top = 0, bottom = 0;

    bool operator==(const Cell &o) const { return top == o.top && bottom == o.bottom; }
    bool operator!=(const Cell &o) const { return !(*this == o); }
};
