//===- tests/gtl/ListTest.cpp - Cursor-indexed list -----------------------===//
#include <gtest/gtest.h>

#include "kiv/gtl/List.h"
#include "kiv/platform/GString.h"

using Gtl::List;

namespace {

// Counts live copies, so the tests can see what the list destroys.
struct Tracked {
    // Shared by every Tracked in the process, so a test that reads it must first set it to 0.
    static int alive;
    int value;
    Tracked(int v) : value(v) { ++alive; }
    Tracked(const Tracked &o) : value(o.value) { ++alive; }
    // Assignment neither creates nor destroys an object, so the count must stay as it is.
    Tracked &operator=(const Tracked &) = default;
    ~Tracked() { --alive; }
    bool operator==(const Tracked &o) const { return value == o.value; }
};
int Tracked::alive = 0;

// Appends after whatever the list already holds; it does not clear it first.
void Fill(List<unsigned long> &list, std::initializer_list<unsigned long> values) {
    for (unsigned long v : values)
        list.Append(v);
}

// Reads through the list's own indexing, which can move its cursor. A test that checks where an
// operation left the cursor must do so before calling this.
std::vector<unsigned long> Contents(List<unsigned long> &list) {
    std::vector<unsigned long> out;
    for (unsigned long i = 0; i < list.Size(); ++i)
        out.push_back(list[i]);
    return out;
}

TEST(List, NewListIsEmptyAndRefusesRemoval) {
    List<unsigned long> list;
    // Neither value can come from an empty list, so finding them unchanged shows that the failed
    // calls wrote nothing.
    unsigned long pos = 77, out = 5;
    EXPECT_EQ(list.Size(), 0u);
    EXPECT_FALSE(list.Search(10, pos));
    EXPECT_EQ(pos, 77u) << "a failed search leaves pos alone";
    EXPECT_FALSE(list.Remove(0, out));
    EXPECT_EQ(out, 5u);
}

TEST(List, AppendKeepsOrderAndSearchFindsFirst) {
    List<unsigned long> list;
    Fill(list, {10, 20, 30, 20});
    EXPECT_EQ(Contents(list), (std::vector<unsigned long>{10, 20, 30, 20}));
    unsigned long pos = 99;
    EXPECT_TRUE(list.Search(20, pos));
    EXPECT_EQ(pos, 1u) << "the first equal element wins";
    pos = 99;
    EXPECT_FALSE(list.Search(40, pos));
    EXPECT_EQ(pos, 99u);
}

TEST(List, RemoveByPosition) {
    struct Case {
        unsigned long index;
        bool removed;
        unsigned long out;
        std::vector<unsigned long> left;
    };
    // Each case gets a fresh list and an out of 0, so a refused removal must leave 0 there. Index
    // 3 equals the size and is the first invalid position; 100 shows that the bound is not just a
    // test for equality.
    const Case cases[] = {
        {0, true, 10, {20, 30}},       // front
        {1, true, 20, {10, 30}},       // middle
        {2, true, 30, {10, 20}},       // back
        {3, false, 0, {10, 20, 30}},   // past the end changes nothing
        {100, false, 0, {10, 20, 30}}, // far past the end
    };
    for (const Case &c : cases) {
        List<unsigned long> list;
        Fill(list, {10, 20, 30});
        unsigned long out = 0;
        EXPECT_EQ(list.Remove(c.index, out), c.removed) << "index " << c.index;
        EXPECT_EQ(out, c.out) << "index " << c.index;
        EXPECT_EQ(Contents(list), c.left) << "index " << c.index;
    }
}

TEST(List, RemoveInTheMiddleLeavesCursorAtFront) {
    List<unsigned long> list;
    Fill(list, {10, 20, 30});
    unsigned long out = 0;
    // Takes out 20, which leaves 10 and 30 as direct neighbours. The nodes are then inspected in
    // place, since values alone would not show a stale link.
    ASSERT_TRUE(list.Remove(1, out));
    // The cursor sits on the first node: reading index 0 must not walk anywhere.
    EXPECT_EQ(list.GetNode(0)->Data(), 10u);
    EXPECT_EQ(list.GetNode(0)->Prev(), nullptr);
    EXPECT_EQ(list.GetNode(1)->Data(), 30u);
    EXPECT_EQ(list.GetNode(1)->Next(), nullptr) << "links were mended around the removed node";
    EXPECT_FALSE(list.Remove(2, out)) << "size is 2 now";
}

// Removing the only node empties both ends of the list at once. The next append must build a node
// with no neighbours: a pointer kept to the removed node would show up as a Next or Prev that is
// not null.
TEST(List, RemovingTheOnlyElementThenAppendingAgain) {
    List<unsigned long> list;
    list.Append(7);
    EXPECT_EQ(list.RemoveBack(), 7u);
    EXPECT_EQ(list.Size(), 0u);
    list.Append(8);
    EXPECT_EQ(list.Size(), 1u);
    EXPECT_EQ(list.GetNode(0)->Next(), nullptr);
    EXPECT_EQ(list.GetNode(0)->Prev(), nullptr);
    EXPECT_EQ(list.RemoveFront(), 8u);
    EXPECT_EQ(list.Size(), 0u);
}

TEST(List, CursorWalksBothWays) {
    List<unsigned long> list;
    // Element i holds i * 3, so a cursor that stops one node off gives a wrong value: index 25
    // must read 75, not 72 or 78.
    for (unsigned long i = 0; i < 50; ++i)
        list.Append(i * 3);
    for (unsigned long i = 0; i < 50; ++i)
        EXPECT_EQ(list[i], i * 3);
    EXPECT_EQ(list[0], 0u) << "walks back from the last node";
    EXPECT_EQ(list[49], 147u);
    EXPECT_EQ(list[25], 75u);
    // The cursor was last at index 25, so the removal has to reach the end by itself. It leaves 49
    // elements, whose last index is 48 with the value 48 * 3 = 144.
    EXPECT_EQ(list.RemoveBack(), 147u);
    EXPECT_EQ(list[48], 144u) << "cursor moved to the new last node";
}

TEST(List, StringsAreCopiesAndDuplicatesFindTheFirst) {
    List<GString> list;
    GString a("a");
    list.Append(a);
    list.Append(GString("b"));
    list.Append(GString("a"));
    // Changes only the local string, after the append. If the list shared its text, the search for
    // "a" would skip index 0 and find the third element at position 2.
    a << "x"; // the list holds its own copy
    unsigned long pos = 9;
    EXPECT_TRUE(list.Search(GString("a"), pos));
    EXPECT_EQ(pos, 0u);
    EXPECT_STREQ(list[0].c_str(), "a");
}

TEST(List, DestroysItsCopiesButNotPointedToObjects) {
    Tracked::alive = 0;
    {
        List<Tracked> list;
        // The temporary is counted too, but it dies at the end of the statement, so only the
        // list's copy remains.
        list.Append(Tracked(1));
        list.Append(Tracked(2));
        EXPECT_EQ(Tracked::alive, 2);
        // Raises the count to 3. Remove then assigns the value 1 to out and destroys the list's
        // own element, which brings it back to 2.
        Tracked out(0);
        EXPECT_TRUE(list.Remove(0, out));
        EXPECT_EQ(Tracked::alive, 2) << "one in the list, one in out";
    }
    EXPECT_EQ(Tracked::alive, 0);

    // The test owns this object throughout. Both Reset and the list's destructor run before the
    // count is read, so neither may delete through the stored pointer.
    Tracked *kept = new Tracked(5);
    {
        List<Tracked *> list;
        list.Append(kept);
        list.Reset();
    }
    EXPECT_EQ(Tracked::alive, 1) << "a list of pointers leaves the objects alone";
    delete kept;
}

} // namespace
