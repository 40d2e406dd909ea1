//===- core/GId.h - Class and interface identifiers, four-character codes -*- C++ -*-===//
// Kept free of any other header of ours: the platform and persistence layers use it too.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

// A 16-byte identifier. In buffers and files: word 0 to word 3, each least significant byte first.
struct GId {
    uint32_t words[4];

    bool operator==(const GId &o) const {
        for (int i = 0; i < 4; ++i)
            if (words[i] != o.words[i])
                return false;
        return true;
    }
    bool operator!=(const GId &o) const { return !(*this == o); }
};

inline constexpr GId NULLID = {{0, 0, 0, 0}};
inline constexpr GId GId_IGInterface = {{0xdd2c0360, 0x81e811d1, 0xbcdc0000, 0xb4308be9}};
inline constexpr GId GId_IClassGFactory = {{0xd89fc480, 0x81e811d1, 0xbcdc0000, 0xb4308be9}};

// The first four bytes at text as a word, first byte least significant, so the word written
// to memory reads as the same four characters. No terminator is looked for.
inline uint32_t Id2Int(const unsigned char *text) {
    return uint32_t(text[0]) | uint32_t(text[1]) << 8 | uint32_t(text[2]) << 16 |
           uint32_t(text[3]) << 24;
}
inline uint32_t Id2Int(const char *text) {
    return Id2Int(reinterpret_cast<const unsigned char *>(text));
}
