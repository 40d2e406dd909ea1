//===- addons/term/Decimal.h - Decimal digits straight into an output text -*- C++ -*-===//
// The encoder and the palette write many small numbers per frame; no formatting stream.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <string>

inline void AppendNumber(std::string &out, uint32_t v) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        out += digits[--n];
}
