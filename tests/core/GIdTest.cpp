//===- tests/core/GIdTest.cpp - Identifiers and four-character codes --------===//
#include <gtest/gtest.h>

#include <cstring>

#include "kiv/core/GId.h"

namespace {

// Flipping the top bit of one word at a time, such as 1 to 0x80000001 in word 0, catches a
// comparison that skips a word or looks at the low bits alone.
TEST(GId, EqualityLooksAtEveryWord) {
    for (int w = 0; w < 4; ++w) {
        GId a = {{1, 2, 3, 4}}, b = a;
        EXPECT_TRUE(a == b);
        b.words[w] ^= 0x80000000u;
        EXPECT_FALSE(a == b) << "differs in word " << w;
        EXPECT_TRUE(a != b) << "differs in word " << w;
    }
    EXPECT_TRUE(NULLID == NULLID);
    EXPECT_TRUE(GId_IGInterface != GId_IClassGFactory);
}

TEST(GId, WellKnownIdsHaveTheirMemoryBytes) {
    static_assert(sizeof(GId) == 16);
    // These are bytes in memory order, so on a little-endian machine the first word of this
    // identifier is 0xdd2c0360.
    const unsigned char iface[16] = {0x60, 0x03, 0x2c, 0xdd, 0xd1, 0x11, 0xe8, 0x81,
                                     0x00, 0x00, 0xdc, 0xbc, 0xe9, 0x8b, 0x30, 0xb4};
    const unsigned char factory[16] = {0x80, 0xc4, 0x9f, 0xd8, 0xd1, 0x11, 0xe8, 0x81,
                                       0x00, 0x00, 0xdc, 0xbc, 0xe9, 0x8b, 0x30, 0xb4};
    EXPECT_EQ(std::memcmp(&GId_IGInterface, iface, 16), 0);
    EXPECT_EQ(std::memcmp(&GId_IClassGFactory, factory, 16), 0);
    const unsigned char zero[16] = {};
    EXPECT_EQ(std::memcmp(&NULLID, zero, 16), 0);
}

TEST(Id2Int, FirstCharacterIsTheLowByte) {
    // 'T' is 0x54, 'Y' 0x59, 'P' 0x50 and 'E' 0x45; with the first in the low byte that gives
    // 0x45505954.
    EXPECT_EQ(Id2Int("TYPE"), 0x45505954u);
    uint32_t word = Id2Int("CHDN");
    unsigned char bytes[4];
    std::memcpy(bytes, &word, 4);
    EXPECT_EQ(std::memcmp(bytes, "CHDN", 4), 0) << "the word reads back as the text";
    // Exactly four bytes are read: what follows does not matter.
    EXPECT_EQ(Id2Int("STR xyz"), Id2Int("STR "));
    // Bytes of 0x80 and above would spill into the higher ones if they were sign-extended, and the
    // zero byte must not end the read.
    const unsigned char high[4] = {0xff, 0x00, 0x80, 0x01};
    EXPECT_EQ(Id2Int(high), 0x018000ffu);
}

} // namespace
