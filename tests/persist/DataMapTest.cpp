//===- tests/persist/DataMapTest.cpp - Flat maps: layout, adding, searching, comparing -===//
#include <gtest/gtest.h>

#include <functional>

#include "kiv/persist/GArrayAttrib.h"
#include "kiv/persist/GDataMap.h"
#include "kiv/persist/GDataMapAttrib.h"
#include "kiv/persist/GIntAttrib.h"
#include "kiv/persist/GStringAttrib.h"
#include "kiv/persist/GUIntAttrib.h"
#include "kiv/persist/GVoidAttrib.h"
#include "tests/persist/PersistTestSupport.h"

using namespace persist_test;

namespace {

// Takes a snapshot that stays valid when a later add moves or rewrites the map's storage, which
// makes before-and-after comparisons possible.
Bytes BytesOf(GDataMap &map) {
    return Of(map.GetBuffer(), map.GetBufferSize());
}

GIntAttrib Int(const char *id, int32_t v) {
    GIntAttrib a;
    a.id = Id2Int(id);
    a.value = v;
    return a;
}

// The attribute keeps the pointer it is given, so text must stay alive until AddAttrib has stored
// its bytes. The callers pass literals.
GStringAttrib Str(const char *id, const char *text) {
    GStringAttrib a;
    a.id = Id2Int(id);
    a.value = reinterpret_cast<unsigned char *>(const_cast<char *>(text));
    return a;
}

// The attribute needs a name here because AddAttrib works on the object itself, calling its Set
// before storing it.
bool AddInt(GDataMap &m, const char *id, int32_t v) {
    GIntAttrib a = Int(id, v);
    return m.AddAttrib(a);
}
bool AddStr(GDataMap &m, const char *id, const char *text) {
    GStringAttrib a = Str(id, text);
    return m.AddAttrib(a);
}

// Looks at the first record with this id and copies its text out. The marker for a miss turns up
// readably in a failed comparison. The search moves the id cursor, so this helper does not belong
// between steps that check cursors.
std::string TextOf(GDataMap &m, const char *id) {
    GStringAttrib s;
    if (!m.FindAttrib(&s, Id2Int(id), SearchById))
        return "<none>";
    return reinterpret_cast<const char *>(s.value);
}

// Refuses to describe itself, as a broken attribute class would.
class RefusingAttrib : public GVoidAttrib {
public:
    // AddAttrib asks Set before it writes anything, so refusing here tests the path on which an
    // add is abandoned.
    bool Set() override { return false; }
};

} // namespace

TEST(DataMap, NewMapIsJustTheHeader) {
    GDataMap map;
    EXPECT_EQ(map.GetBufferSize(), 8u);
    EXPECT_EQ(map.GetNumAttributes(), 0u);
    // Two 32-bit numbers, lowest byte first: the used size, which includes the header itself, and
    // the record count.
    EXPECT_EQ(BytesOf(map), Hex("08 00 00 00 00 00 00 00"));
}

TEST(DataMap, IntThenStringByteForByte) {
    GDataMap map;
    // One integer takes 34 bytes (0x22): header 8, table entry 4, record header 18, value 4. The
    // table says the record is at 12, and its dataOffset of 30 (0x1E) is 12 + 18. Offsets count
    // from the start of the map.
    ASSERT_TRUE(AddInt(map, "CHDN", 65));
    EXPECT_EQ(BytesOf(map), Hex("22 00 00 00 01 00 00 00 0C 00 00 00 43 48 44 4E 49 4E 54 20 04 01"
                                "00 00 00 1E 00 00 00 00 41 00 00 00"));
    // The table grows by one entry, which pushes everything behind it up by 4. The new record
    // follows at 16 + 22 = 38 (0x26) with its text at 56 (0x38), and the total becomes 60 (0x3C).
    ASSERT_TRUE(AddStr(map, "name", "abc"));
    EXPECT_EQ(BytesOf(map),
              Hex("3C 00 00 00 02 00 00 00 10 00 00 00 26 00 00 00 43 48 44 4E 49 4E 54 20 04 01 00"
                  "00 00 22 00 00 00 00 41 00 00 00 6E 61 6D 65 53 54 52 20 01 04 00 00 00 38 00 00"
                  "00 00 61 62 63 00"))
        << "the first record moves from 12 to 16 and its dataOffset from 30 to 34";
    GIntAttrib found;
    ASSERT_TRUE(map.FindAttrib(&found, Id2Int("CHDN"), SearchById));
    EXPECT_EQ(found.value, 65);
    EXPECT_TRUE(found.borrowed) << "a loaded attribute always reads as borrowed";
    EXPECT_EQ(found.data, map.GetBuffer() + 34) << "loading points into the map, no copy";
    EXPECT_EQ(TextOf(map, "name"), "abc");
}

// Adding under an id that is already there overwrites the payload when its size and count fit the
// stored record. Otherwise a second record with the same id is appended and the old one stays.
TEST(DataMap, SameShapeIsReplacedInPlaceOtherShapeAppended) {
    GDataMap map;
    AddInt(map, "CHDN", 65);
    AddStr(map, "name", "abc");
    Bytes before = BytesOf(map);

    ASSERT_TRUE(AddInt(map, "CHDN", 66));
    Bytes after = BytesOf(map);
    EXPECT_EQ(map.GetBufferSize(), 60u);
    EXPECT_EQ(map.GetNumAttributes(), 2u);
    // With two table entries the first record starts at 16, so its value is at 16 + 18 = 34.
    // Patching the snapshot there shows that no other byte moved.
    before[34] = 66;
    EXPECT_EQ(after, before) << "only the payload byte changed";

    ASSERT_TRUE(AddStr(map, "name", "xyz"));
    EXPECT_EQ(map.GetNumAttributes(), 2u);
    EXPECT_EQ(TextOf(map, "name"), "xyz");

    ASSERT_TRUE(AddStr(map, "name", "longer"));
    EXPECT_EQ(map.GetNumAttributes(), 3u) << "another length cannot go in place";
    // The appended record costs a table entry, a record header and the 7 bytes of "longer" with
    // its zero: 60 + 29 = 89.
    EXPECT_EQ(map.GetBufferSize(), 60u + 4 + 18 + 7);
    EXPECT_EQ(TextOf(map, "name"), "xyz") << "identifier searches stop at the first record";
    GStringAttrib second;
    // Indexes start at 0, so 2 is the third record, the one an identifier search does not reach.
    ASSERT_TRUE(map.FindAttrib(&second, 2, SearchByIndex));
    EXPECT_STREQ(reinterpret_cast<const char *>(second.value), "longer");
}

TEST(DataMap, ReplacementKeepsTheStoredBorrowedByte) {
    GDataMap map;
    unsigned char elements[4] = {1, 2, 3, 4};
    GArrayAttrib borrowed(elements, 1, 4, true);
    borrowed.id = Id2Int("ARRY");
    ASSERT_TRUE(map.AddAttrib(borrowed));
    // The flag is the last byte of the 18-byte record header: the record at 12, plus 17. The
    // payload follows at 30.
    const unsigned long borrowedByte = 12 + 17;
    EXPECT_EQ(map.GetBuffer()[borrowedByte], 1);
    unsigned char other[4] = {9, 9, 9, 9};
    // Same id, element size and count, so the add goes in place; just the borrowed flag differs.
    // The new payload is taken over, the stored flag is not.
    GArrayAttrib copied(other, 1, 4, false);
    copied.id = Id2Int("ARRY");
    ASSERT_TRUE(map.AddAttrib(copied));
    EXPECT_EQ(map.GetNumAttributes(), 1u);
    EXPECT_EQ(map.GetBuffer()[borrowedByte], 1) << "written once, when the record was added";
    EXPECT_EQ(Of(map.GetBuffer() + 30, 4), Hex("09 09 09 09"));
}

TEST(DataMap, RemAttribRemovesNothing) {
    GDataMap map;
    AddInt(map, "CHDN", 65);
    map.FindAttrib(Id2Int("CHDN"), SearchById);
    Bytes before = BytesOf(map);
    // The answer is false for an id that is present just as for one that is not, and the bytes
    // stay the same. A caller cannot get rid of a record this way.
    EXPECT_FALSE(map.RemAttrib(Id2Int("CHDN")));
    EXPECT_FALSE(map.RemAttrib(Id2Int("none")));
    EXPECT_EQ(BytesOf(map), before);
    EXPECT_EQ(map.GetIdCursor(), 0u);
    EXPECT_TRUE(map.FindAttrib(Id2Int("CHDN"), SearchById));
}

// One map, one sequence of searches: each step sees the cursors the steps before it left.
TEST(DataMap, SearchModesAndCursors) {
    // The numbers behind the adds are record indexes, which is what both cursors hold. The last
    // add reuses "AAAA" for a text, so it is appended as a fourth record.
    GDataMap map;
    AddInt(map, "AAAA", 1);       // 0
    AddStr(map, "BBBB", "b");     // 1
    AddInt(map, "CCCC", 3);       // 2
    AddStr(map, "AAAA", "again"); // 3: same id, other shape
    ASSERT_EQ(map.GetNumAttributes(), 4u);

    const unsigned long INT = Id2Int("INT "), STR = Id2Int("STR ");
    // A row is one search and the state it must leave. Rows cannot be reordered or removed singly,
    // since each starts from the cursors of the row above.
    struct Step {
        int mode;
        unsigned long key;
        bool found;
        const char *id; // of the record found
        unsigned long type;
        unsigned long idCursor, typeCursor; // after the step
    };
    // A search by id or type puts its own cursor on the record it found and sets it to 0 on a
    // miss; the other cursor stays. The type cursor is also the starting point for
    // SearchByTypeCursor: from 1, a search for INT skips record 0 and finds 2, and repeating a
    // search returns the same record. To step on, a caller has to get past the current record by
    // other means.
    const Step steps[] = {
        {SearchById, Id2Int("CCCC"), true, "CCCC", INT, 2, 0},
        {SearchByIdCursor, Id2Int("AAAA"), true, "AAAA", INT, 0, 0}, // lowest, not after cursor
        {SearchByIdCursor, Id2Int("CCCC"), true, "CCCC", INT, 2, 0},
        {SearchById, Id2Int("ZZZZ"), false, nullptr, 0, 0, 0},
        {SearchByType, STR, true, "BBBB", STR, 0, 1},
        {SearchByTypeCursor, STR, true, "BBBB", STR, 0, 1}, // the same record again
        {SearchByTypeCursor, INT, true, "CCCC", INT, 0, 2}, // at or after the cursor
        {SearchByType, INT, true, "AAAA", INT, 0, 0},
        {SearchByIndex, 3, true, "AAAA", STR, 0, 0},
        {SearchByTypeCursor, STR, true, "BBBB", STR, 0, 1},
        {SearchByIdCursor, Id2Int("AAAA"), true, "AAAA", INT, 0, 1},
        {SearchByIndex, 2, true, "CCCC", INT, 0, 1}, // moves no cursor
        {SearchByIndex, 4, false, nullptr, 0, 0, 1}, // at recordCount
        {SearchByIndex, ~0ul, false, nullptr, 0, 0, 1},
        {5, Id2Int("AAAA"), false, nullptr, 0, 0, 1}, // no such mode: no cursor moves
        {SearchByTypeCursor, Id2Int("DOUB"), false, nullptr, 0, 0, 0},
        {SearchByTypeCursor, INT, true, "AAAA", INT, 0, 0}, // from the start again
    };
    int n = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        // A void attribute accepts a record with any tag, so one class serves for all rows and
        // shows the stored id and type.
        GVoidAttrib a;
        // The mode is held as an int because one row uses 5, which is not an enumerator.
        bool found = map.FindAttrib(&a, s.key, GDataMapSearchType(s.mode));
        // Stops at the first mismatch, as the cursors of the later rows would be wrong as well.
        ASSERT_EQ(found, s.found);
        if (found) {
            EXPECT_EQ(a.id, Id2Int(s.id));
            EXPECT_EQ(a.type, s.type);
        }
        EXPECT_EQ(map.GetIdCursor(), s.idCursor);
        EXPECT_EQ(map.GetTypeCursor(), s.typeCursor);
    }
}

// This form takes no attribute and just answers yes or no. With SearchByIndex the yes means
// nothing: 12345 is accepted in a map of one record. The loading form does check the range.
TEST(DataMap, NonLoadingSearchAnswersWhetherARecordWasFound) {
    GDataMap map;
    AddInt(map, "AAAA", 1);
    EXPECT_TRUE(map.FindAttrib(Id2Int("AAAA"), SearchById));
    EXPECT_FALSE(map.FindAttrib(Id2Int("BBBB"), SearchByIdCursor));
    EXPECT_TRUE(map.FindAttrib(Id2Int("INT "), SearchByType));
    EXPECT_TRUE(map.FindAttrib(12345, SearchByIndex)) << "the index form does not look";
    EXPECT_FALSE(map.FindAttrib(Id2Int("AAAA"), GDataMapSearchType(5)));
}

TEST(DataMap, VoidAttributeMakesAnEmptyRecord) {
    GDataMap map;
    GVoidAttrib v;
    v.id = Id2Int("VOID");
    ASSERT_TRUE(map.AddAttrib(v));
    // The record has a header but no payload, so its dataOffset, 30 (0x1E), equals the size of the
    // map and points just past its end.
    EXPECT_EQ(map.GetBufferSize(), 8u + 4 + 18);
    EXPECT_EQ(Of(map.GetBuffer() + 12, 18),
              Hex("56 4F 49 44 56 4F 49 44 00 00 00 00 00 1E 00 00 00 00"));
    GVoidAttrib found;
    ASSERT_TRUE(map.FindAttrib(&found, Id2Int("VOID"), SearchById));
    EXPECT_EQ(found.Size(), 18u);
}

// Stores one empty and one filled map inside another and loads both into the same attribute.
TEST(DataMap, NestedMapsRoundTrip) {
    GDataMapAttrib empty;
    empty.id = Id2Int("parm");
    GDataMap map;
    ASSERT_TRUE(map.AddAttrib(empty));
    // The record starts at 12, with elementSize at byte 8 and count at byte 9 of its header. The
    // empty inner map is therefore 8 elements of one byte.
    EXPECT_EQ(map.GetBuffer()[12 + 8], 1) << "elementSize";
    EXPECT_EQ(Get32(BytesOf(map), 12 + 9), 8u) << "count";
    EXPECT_EQ(Of(map.GetBuffer() + 30, 8), Hex("08 00 00 00 00 00 00 00"));

    GDataMapAttrib inner;
    inner.id = Id2Int("deep");
    AddStr(inner.value, "name", "nested");
    AddInt(inner.value, "CHDN", -3);
    // This add shifts the "parm" record by one table entry; the last search shows that it can
    // still be found and read.
    ASSERT_TRUE(map.AddAttrib(inner));

    GDataMapAttrib loaded;
    ASSERT_TRUE(map.FindAttrib(&loaded, Id2Int("deep"), SearchById));
    EXPECT_EQ(BytesOf(loaded.value), BytesOf(inner.value));
    // Loading copies the bytes, so the nested map may be changed, or the outer one may grow,
    // without either disturbing the other.
    EXPECT_NE(loaded.value.GetBuffer(), loaded.data) << "the nested map keeps its own copy";
    EXPECT_EQ(TextOf(loaded.value, "name"), "nested");
    // loaded still holds the two records of "deep". Loading the empty map has to replace them, not
    // add to them.
    ASSERT_TRUE(map.FindAttrib(&loaded, Id2Int("parm"), SearchById));
    EXPECT_EQ(loaded.value.GetBufferSize(), 8u);
    EXPECT_EQ(loaded.value.GetNumAttributes(), 0u);
}

TEST(DataMap, CopiesTakeTheRecordsButNotTheKeys) {
    GDataMap source;
    // The search list holds the identifiers that operator== compares. It is not part of the flat
    // bytes, so copying those alone does not bring it along.
    source.GetSearchList().Insert(Id2Int("AAAA"));
    AddInt(source, "AAAA", 7);
    GDataMap copy(source);
    EXPECT_EQ(BytesOf(copy), BytesOf(source));
    EXPECT_NE(copy.GetBuffer(), source.GetBuffer());
    // Construction leaves the new map without keys, so comparing from its side would find it equal
    // to anything until keys are inserted.
    EXPECT_EQ(copy.GetSearchList().Size(), 0u);

    GDataMap assigned;
    assigned.GetSearchList().Insert(Id2Int("BBBB"));
    AddInt(assigned, "BBBB", 1);
    assigned.FindAttrib(Id2Int("INT "), SearchByType);
    assigned = source;
    EXPECT_EQ(BytesOf(assigned), BytesOf(source));
    ASSERT_EQ(assigned.GetSearchList().Size(), 1u);
    EXPECT_EQ(assigned.GetSearchList()[0], Id2Int("BBBB")) << "its own key list stays";

    // Same id and shape, so this overwrites the value in place. With shared storage the source
    // would read 8 as well.
    AddInt(copy, "AAAA", 8);
    GIntAttrib a;
    ASSERT_TRUE(source.FindAttrib(&a, Id2Int("AAAA"), SearchById));
    EXPECT_EQ(a.value, 7) << "the copy is independent";
}

TEST(DataMap, SelfAssignmentAndOwnBufferLeaveTheBytes) {
    GDataMap map;
    AddInt(map, "CHDN", 65);
    AddStr(map, "name", "abc");
    Bytes before = BytesOf(map);
    // Going through a reference keeps the compiler from warning about a plain self-assignment.
    GDataMap &same = map;
    map = same;
    EXPECT_EQ(BytesOf(map), before);
    // The source is the very buffer being replaced, so SetBuffer must not release or overwrite it
    // before the bytes have been taken.
    map.SetBuffer(map.GetBuffer(), map.GetBufferSize());
    EXPECT_EQ(BytesOf(map), before);
    EXPECT_EQ(TextOf(map, "name"), "abc");
}

// A text read from a map and added back under another id points into the storage that the
// add moves; the new record must still get the text.
TEST(DataMap, AddingAValueReadFromTheSameMap) {
    GDataMap map;
    // The sizes are chosen to stay just under 256. This text is 33 bytes with its zero, so its
    // record costs 4 + 18 + 33 = 55; with the header and seven integers of 26 bytes the map comes
    // to 8 + 55 + 182 = 245. One more such text makes 300.
    AddStr(map, "name", "a text that lives inside the map");
    for (int i = 0; i < 7; ++i)
        AddInt(map, ("n00" + std::to_string(i)).c_str(), i);
    ASSERT_LT(map.GetBufferSize(), 256u);
    GStringAttrib text;
    // text.value now points into the map's own buffer, which is the storage the next add has to
    // enlarge.
    ASSERT_TRUE(map.FindAttrib(&text, Id2Int("name"), SearchById));
    text.id = Id2Int("copy");
    ASSERT_TRUE(map.AddAttrib(text));
    ASSERT_GE(map.GetBufferSize(), 256u) << "the add crossed a block, so the storage moved";
    EXPECT_EQ(TextOf(map, "copy"), "a text that lives inside the map");

    ASSERT_TRUE(map.FindAttrib(&text, Id2Int("copy"), SearchById));
    // Here source and destination are the same bytes: id, element size and count match, so the
    // payload is written over itself.
    ASSERT_TRUE(map.AddAttrib(text)) << "onto its own record";
    EXPECT_EQ(TextOf(map, "copy"), "a text that lives inside the map");
}

TEST(DataMap, RefusedSetWritesTheMessageAndChangesNothing) {
    GDataMap map;
    AddInt(map, "CHDN", 65);
    Bytes before = BytesOf(map);
    // No record has this id, so the add goes straight to appending and Set is asked once.
    RefusingAttrib fresh;
    fresh.id = Id2Int("new!");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(map.AddAttrib(fresh));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GAttribute could not be set!\n");
    RefusingAttrib present;
    // This id exists, so a replacement is tried first. When that fails, the add goes on to append,
    // which asks Set again and prints a second time.
    present.id = Id2Int("CHDN");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(map.AddAttrib(present));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "GAttribute could not be set!\nGAttribute could not be set!\n")
        << "once from the replace attempt, once from the append";
    EXPECT_EQ(BytesOf(map), before);
}

// Set answering true is not enough: the map also looks at what the attribute describes, and
// refuses a payload it could not accept when loading its own bytes again.
TEST(DataMap, PayloadsThatWouldDamageTheMapAreRefused) {
    GDataMap map;
    unsigned char open[3] = {'a', 'b', 'c'};
    // A "STR " payload without its zero, from a class that lies about its tag.
    struct Lying : GVoidAttrib {
        // The tag changes from "VOID" to "STR " during Set, so the map has to judge the type after
        // calling Set, not before.
        bool Set() override {
            type = Id2Int("STR ");
            return true;
        }
    } lying;
    lying.id = Id2Int("name");
    lying.elementSize = 1;
    lying.count = 3;
    lying.data = open;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(map.AddAttrib(lying));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GAttribute could not be set!\n");
    EXPECT_EQ(map.GetBufferSize(), 8u);

    GVoidAttrib missing; // promises bytes it does not have
    missing.id = Id2Int("void");
    // 4 * 2 promises 8 bytes, while data is never given an address. The add has to stop before it
    // copies from there.
    missing.elementSize = 4;
    missing.count = 2;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(map.AddAttrib(missing));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(map.GetBufferSize(), 8u);
}

TEST(DataMap, RefusedResetWritesTheMessageAndKeepsTheCursor) {
    GDataMap map;
    AddInt(map, "more", 1);
    // An empty text still stores its zero, which makes the 1-byte payload.
    AddStr(map, "CHDN", "");
    GIntAttrib wide; // wants 4 bytes from a 1-byte payload
    testing::internal::CaptureStdout();
    EXPECT_FALSE(map.FindAttrib(&wide, Id2Int("CHDN"), SearchByIdCursor));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not reset the data structure.");
    // The search itself succeeded and had already moved the cursor to record 1 before the load was
    // refused. The cursor stays there, unlike after a miss, which would set it to 0. The false
    // result alone does not tell the two apart.
    EXPECT_EQ(map.GetIdCursor(), 1u);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(map.FindAttrib(&wide, Id2Int("STR "), SearchByTypeCursor));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(map.GetTypeCursor(), 1u);
}

TEST(DataMap, LoadAttributeRefusesPointersOutsideItsRecords) {
    GDataMap map;
    // The map is 34 bytes long and its one record begins at 12, which the pointers below are
    // measured against.
    AddInt(map, "CHDN", 65);
    GIntAttrib a;
    unsigned char elsewhere[32] = {};
    // This buffer has room for a record header, but it is not part of the map. What counts is
    // where the pointer lies, not whether it can be read.
    EXPECT_FALSE(map.LoadAttribute(elsewhere, &a));
    EXPECT_FALSE(map.LoadAttribute(map.GetBuffer(), &a)) << "the header is not a record";
    // 20 + 18 = 38 is beyond the 34 bytes in use.
    EXPECT_FALSE(map.LoadAttribute(map.GetBuffer() + 20, &a)) << "the header would run past";
    EXPECT_FALSE(map.LoadAttribute(map.GetBuffer() + 12, nullptr));
    ASSERT_TRUE(map.LoadAttribute(map.GetBuffer() + 12, &a));
    EXPECT_EQ(a.value, 65);
}

// operator== looks only at the left map's keys, compares payload bytes, not type tags.
TEST(DataMap, EqualityOnTheLeftKeyList) {
    // Fills just the key list. A key needs no record behind it, which some of the cases depend on.
    auto build = [](GDataMap &m, std::initializer_list<const char *> keys) {
        for (const char *k : keys)
            m.GetSearchList().Insert(Id2Int(k));
    };
    struct Case {
        const char *what;
        // Fills the left and the right map, in that order; both are empty and without keys when it
        // is called.
        std::function<void(GDataMap &, GDataMap &)> fill;
        bool equal;
    };
    const Case cases[] = {
        {"no keys: anything equals anything",
         [](GDataMap &l, GDataMap &r) {
             // Neither map gets a key here, so no record is compared, although ids, types and
             // values all differ.
             AddInt(l, "AAAA", 1);
             AddStr(r, "BBBB", "x");
         },
         true},
        {"same key, same bytes",
         [&](GDataMap &l, GDataMap &r) {
             build(l, {"AAAA"});
             AddInt(l, "AAAA", 1);
             // The extra record comes first, so "AAAA" sits at index 0 on the left and 1 on the
             // right. Records are matched by identifier, not by position.
             AddStr(r, "ZZZZ", "other records do not matter");
             AddInt(r, "AAAA", 1);
         },
         true},
        {"same key, other bytes",
         [&](GDataMap &l, GDataMap &r) {
             build(l, {"AAAA"});
             AddInt(l, "AAAA", 1);
             AddInt(r, "AAAA", 2);
         },
         false},
        {"key missing on the right",
         [&](GDataMap &l, GDataMap &r) {
             build(l, {"AAAA"});
             AddInt(l, "AAAA", 1);
             AddInt(r, "BBBB", 1);
         },
         false},
        {"key missing on the left",
         [&](GDataMap &l, GDataMap &r) {
             build(l, {"AAAA"});
             // The key is in the left list, but its record exists just on the right. A key that
             // cannot be found on either side makes the maps unequal.
             AddInt(r, "AAAA", 1);
         },
         false},
        {"INT and UINT with the same bytes",
         [&](GDataMap &l, GDataMap &r) {
             build(l, {"AAAA"});
             AddInt(l, "AAAA", 5);
             // Both payloads are 05 00 00 00, and the differing tags "INT " and "UINT" are not
             // looked at.
             GUIntAttrib u;
             u.id = Id2Int("AAAA");
             u.value = 5;
             r.AddAttrib(u);
         },
         true},
        {"texts with the same start but other lengths",
         [&](GDataMap &l, GDataMap &r) {
             build(l, {"name"});
             // With their zeros these are 3 and 4 bytes, so the lengths already differ.
             AddStr(l, "name", "ab");
             AddStr(r, "name", "abc");
         },
         false},
        {"every key has to match",
         [&](GDataMap &l, GDataMap &r) {
             // The first key matches and the second does not, so the comparison must not stop at
             // the first success.
             build(l, {"AAAA", "name"});
             AddInt(l, "AAAA", 1);
             AddStr(l, "name", "x");
             AddInt(r, "AAAA", 1);
             AddStr(r, "name", "y");
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GDataMap left, right;
        c.fill(left, right);
        EXPECT_EQ(left == right, c.equal);
        // Swapping the operands uses the other map's empty key list, so == is not symmetric: the
        // same pair can be unequal one way and equal the other.
        EXPECT_TRUE(right == left) << "the right map has no keys";
    }
}

// Comparing looks each key up by identifier in both maps, and those searches move the cursors as
// any other would. A comparison in the middle of a cursor-based walk therefore changes its state.
TEST(DataMap, EqualityMovesBothIdCursors) {
    GDataMap left, right;
    left.GetSearchList().Insert(Id2Int("CCCC"));
    AddInt(left, "AAAA", 1);
    AddInt(left, "CCCC", 3);
    AddInt(right, "BBBB", 2);
    AddInt(right, "AAAA", 1);
    AddInt(right, "CCCC", 3);
    ASSERT_TRUE(left == right);
    // "CCCC" is record 1 on the left and record 2 on the right; each cursor rests on its own map's
    // match.
    EXPECT_EQ(left.GetIdCursor(), 1u);
    EXPECT_EQ(right.GetIdCursor(), 2u);
}
