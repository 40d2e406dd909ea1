//===- tests/gtl/GrowableArrayTest.cpp - Block-growing array ---------------===//
#include <gtest/gtest.h>

#include "kiv/gtl/GrowableArray.h"

using Gtl::GrowableArray;

namespace {

// Even with no members the array owns a block, so Array() is not null. The loop reads all 4096
// bytes of it although Size() is 0, which checks the spare storage and not just the counted
// elements.
TEST(GrowableArray, DefaultHasOneZeroedBlock) {
    GrowableArray<unsigned char> a;
    EXPECT_EQ(a.NumMembers(), 0u);
    EXPECT_EQ(a.Size(), 0u);
    EXPECT_EQ(a.NumBlocks(), 1u);
    EXPECT_EQ(a.BlockSize(), 4096u);
    ASSERT_NE(a.Array(), nullptr);
    for (unsigned long i = 0; i < 4096; ++i)
        ASSERT_EQ(a.Array()[i], 0) << "byte " << i;
}

TEST(GrowableArray, CapacityRuleAtBlockEdges) {
    // n elements of 1 byte with 256-byte blocks hold n / 256 + 1 blocks.
    struct Case {
        unsigned long n, blocks;
    };
    // An exact multiple already takes the next block: 255 / 256 + 1 is 1, but 256 / 256 + 1 is 2.
    // The closing {10, 1} follows 512, so the same array must also shrink, from three blocks to
    // one.
    const Case cases[] = {{0, 1}, {1, 1}, {255, 1}, {256, 2}, {511, 2}, {512, 3}, {10, 1}};
    GrowableArray<unsigned char> a(0, 256);
    for (const Case &c : cases) {
        a.Resize(c.n);
        EXPECT_EQ(a.NumBlocks(), c.blocks) << "n = " << c.n;
        EXPECT_EQ(a.Size(), c.n);
    }
}

TEST(GrowableArray, ResizeMovesOnlyAcrossBlocksAndKeepsBytes) {
    GrowableArray<unsigned char> a(0, 256);
    unsigned char *first = a.Array();
    a.Resize(255);
    EXPECT_EQ(a.Array(), first) << "still one block";
    for (unsigned long i = 0; i < 255; ++i)
        a[i] = static_cast<unsigned char>(i ^ 0x5a);
    a.Resize(256);
    EXPECT_EQ(a.NumBlocks(), 2u);
    // Index 255 is the last byte of the first block. Marking it lets the shrink below be checked
    // over the full 256 bytes.
    a[255] = 0xee;
    for (unsigned long i = 0; i < 255; ++i)
        ASSERT_EQ(a[i], static_cast<unsigned char>(i ^ 0x5a)) << "kept across growth, byte " << i;
    // Back to one block: the first 256 bytes survive and nothing is written past the new
    // storage (AddressSanitizer watches that copy).
    a.Resize(10);
    EXPECT_EQ(a.NumBlocks(), 1u);
    // Only 10 members are left, so the older bytes are read through Array(); they still lie inside
    // the one remaining block.
    for (unsigned long i = 0; i < 255; ++i)
        ASSERT_EQ(a.Array()[i], static_cast<unsigned char>(i ^ 0x5a)) << "byte " << i;
    EXPECT_EQ(a.Array()[255], 0xee);
}

TEST(GrowableArray, SizedConstructorUsesTheRule) {
    GrowableArray<unsigned char> a(300, 256);
    EXPECT_EQ(a.NumMembers(), 300u);
    EXPECT_EQ(a.NumBlocks(), 2u);
}

// Defaults other than zero tell a constructed element from merely zeroed storage.
struct Record {
    uint32_t a = 11, b = 22;
};

TEST(GrowableArray, NewElementsAreDefaultBuiltAndSizeCountsBytes) {
    GrowableArray<Record> a;
    a.Resize(2);
    EXPECT_EQ(a.Size(), 2 * sizeof(Record));
    EXPECT_EQ(a[0].a, 11u);
    EXPECT_EQ(a[1].b, 22u);
    a[1].b = 99;
    // With 8-byte records this is 512 + 5 = 517 elements, or 4136 bytes, and the last index is
    // 516.
    a.Resize(4096 / sizeof(Record) + 5); // crosses into a second block
    EXPECT_EQ(a[1].b, 99u) << "values survive the move";
    EXPECT_EQ(a[4096 / sizeof(Record) + 4].a, 11u);
    a.Resize(0);
    EXPECT_EQ(a.NumBlocks(), 1u);
}

} // namespace
