//===- tests/platform/MemoryTest.cpp - Memory services ------------------------===//
#include <gtest/gtest.h>

#include <cstring>

#include "kiv/platform/GMemory.h"

namespace {

// The result is a plain yes or no, true for equal blocks, and not the signed order that memcmp
// gives. Size 0 compares nothing and so counts as equal.
TEST(Memory, CompTellsEqualityWithinSize) {
    unsigned char a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 9};
    struct Case {
        const void *x, *y;
        unsigned long size;
        bool equal;
    };
    const Case cases[] = {
        {a, b, 0, true},      // nothing to compare
        {a, b, 7, true},      // differ only beyond size
        {a, b, 8, false},     // differ in the last byte
        {a, a + 1, 1, false}, // first byte differs
        {"abc", "abc", 4, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Mem.Comp(c.x, c.y, c.size), c.equal) << "size " << c.size;
}

TEST(Memory, SetTakesCountBeforeValue) {
    unsigned char block[6] = {9, 9, 9, 9, 9, 9};
    // Read in memset's order, this call would write 255 bytes of value 4 into a block of six.
    Mem.Set(block, 4, 255);
    const unsigned char want[6] = {255, 255, 255, 255, 9, 9};
    EXPECT_EQ(std::memcmp(block, want, 6), 0);
    // One byte more than Set covered is cleared, and the last 9 stays as a guard against writing
    // too far.
    Mem.Zero(block, 5);
    const unsigned char zeroed[6] = {0, 0, 0, 0, 0, 9};
    EXPECT_EQ(std::memcmp(block, zeroed, 6), 0);
}

TEST(Memory, CopyAllocAndReAlloc) {
    char *p = static_cast<char *>(Mem.ReAlloc(nullptr, 6)); // as Alloc
    ASSERT_NE(p, nullptr);
    Mem.Copy(p, "hello", 6);
    // Resizing may move the block, so the old pointer must be replaced by the result. The six
    // bytes copied before include the terminating zero, which lets the text be compared as a C
    // string.
    p = static_cast<char *>(Mem.ReAlloc(p, 4096));
    EXPECT_STREQ(p, "hello") << "content kept across a resize";
    Mem.Free(p);
    Mem.Free(nullptr); // ignored
    void *q = Mem.Alloc(16);
    EXPECT_NE(q, nullptr);
    Mem.Free(q);
}

} // namespace
