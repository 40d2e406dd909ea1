//===- persist/FlatBytes.h - Little-endian words at any byte offset -*- C++ -*-===//
// The flat form has no alignment, so record fields are read and written byte by byte; the
// compiler turns these into single loads and stores on x86-64.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

namespace Flat {

inline uint32_t Get32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void Put32(unsigned char *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Layout of the 18-byte record header.
enum : unsigned long {
    kMapHeader = 8, // usedSize, recordCount
    kRecordHeader = 18,
    kRecId = 0,
    kRecType = 4,
    kRecElementSize = 8,
    kRecCount = 9,
    kRecDataOffset = 13,
    kRecBorrowed = 17,
};

// Nested maps deeper than this are refused: checking and loading them recurses.
enum : unsigned { kMaxNesting = 64 };

} // namespace Flat
