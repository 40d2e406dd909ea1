//===- tests/persist/DamagedMapTest.cpp - Flat maps from bytes nobody checked -===//
// Each case damages one field of a sound map. The check must name the damage and its offset,
// and a map handed the bytes must come out empty, so nothing reads through them.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <functional>

#include "kiv/persist/FlatCheck.h"
#include "kiv/persist/GArrayAttrib.h"
#include "kiv/persist/GDataMap.h"
#include "kiv/persist/GDataMapAttrib.h"
#include "kiv/persist/GIntAttrib.h"
#include "kiv/persist/GStringAttrib.h"
#include "tests/persist/PersistTestSupport.h"

using namespace persist_test;

namespace {

// CHDN (INT, record at 20), name (STR "abc", at 42), parm (DMAP at 64, payload at 82 holding
// one STR "x" record "in  " at 94, its payload at 112). 114 bytes.
Bytes SoundMap() {
    // The order of the adds fixes the offsets used by the table of damages. Header and three table
    // entries take 8 + 3 * 4 = 20 bytes; the INT record takes 18 + 4 and ends at 42, the text
    // record takes 18 + 4 and ends at 64. Adding, dropping or resizing a record here means
    // recalculating those numbers.
    GDataMap map;
    GIntAttrib i;
    i.id = Id2Int("CHDN");
    i.value = 65;
    map.AddAttrib(i);
    GStringAttrib s;
    s.id = Id2Int("name");
    s.value = reinterpret_cast<unsigned char *>(const_cast<char *>("abc"));
    map.AddAttrib(s);
    GDataMapAttrib d;
    d.id = Id2Int("parm");
    GStringAttrib in;
    in.id = Id2Int("in  ");
    in.value = reinterpret_cast<unsigned char *>(const_cast<char *>("x"));
    // The inner map has to be filled before d is added, because adding d stores the inner bytes as
    // they are at that moment.
    d.value.AddAttrib(in);
    map.AddAttrib(d);
    // The map is destroyed on return, so the bytes are copied out of its buffer.
    return Of(map.GetBuffer(), map.GetBufferSize());
}

// A map holding one "DMAP" record with inner as its payload.
Bytes Wrap(const Bytes &inner) {
    // 30 bytes is everything in front of the payload: header 8, one table entry 4, record header
    // 18. Bytes not set below, such as the borrowed flag at 29, stay zero.
    Bytes b(30, 0);
    Put32(b, 0, uint32_t(30 + inner.size()));
    Put32(b, 4, 1);
    // The single record begins right after the one-entry table, at 8 + 4 = 12. Its fields follow
    // at 12 (id), 16 (type), 20 (elementSize), 21 (count) and 25 (dataOffset).
    Put32(b, 8, 12);
    Put32(b, 12, Id2Int("nest"));
    Put32(b, 16, Id2Int("DMAP"));
    b[20] = 1;
    Put32(b, 21, uint32_t(inner.size()));
    Put32(b, 25, 30);
    b.insert(b.end(), inner.begin(), inner.end());
    return b;
}

Bytes Nested(int levels) {
    // The innermost map is an empty one. Each pass puts 30 more bytes in front, so with n levels
    // it starts at offset 30 * n; zero levels return the empty map itself.
    Bytes b = Hex("08 00 00 00 00 00 00 00");
    for (int i = 0; i < levels; ++i)
        b = Wrap(b);
    return b;
}

// One row: how to damage the sound bytes, and the flaw that must be reported for it. reason is
// compared as text, so rewording a message in the checker means changing it here as well.
struct Damage {
    const char *what;
    std::function<void(Bytes &)> apply;
    const char *reason;
    unsigned long offset;
};

// Offsets count from the start of the outermost map, also for damage inside the nested one. They
// name the field or payload at fault, not the changed byte: overwriting byte 63 is reported at 60,
// where that text begins. The record count 0x40000000 is chosen so that four bytes per entry make
// exactly 2^32, which would wrap to 0 in 32-bit arithmetic and slip past a size check.
const Damage kDamages[] = {
    {"shorter than a header", [](Bytes &b) { b.resize(5); }, "map shorter than its 8-byte header",
     0},
    {"usedSize past the bytes", [](Bytes &b) { Put32(b, 0, 115); },
     "usedSize disagrees with the length", 0},
    {"usedSize short of the bytes", [](Bytes &b) { Put32(b, 0, 100); },
     "usedSize disagrees with the length", 0},
    {"recordCount beyond any table", [](Bytes &b) { Put32(b, 4, 0x40000000); },
     "offset table past the end of the map", 4},
    {"first offset into the header", [](Bytes &b) { Put32(b, 8, 0); },
     "record not where the one before it ends", 8},
    {"offset far past the end", [](Bytes &b) { Put32(b, 12, 0xFFFFFFF0); },
     "record not where the one before it ends", 12},
    {"dataOffset elsewhere", [](Bytes &b) { Put32(b, 42 + 13, 20); },
     "dataOffset not right after its record header", 55},
    {"count past the end", [](Bytes &b) { Put32(b, 42 + 9, 0xFFFFFFFF); },
     "payload past the end of the map", 51},
    {"elementSize times count beyond 32 bits",
     [](Bytes &b) {
         // 255 is the most the one-byte field can hold, and with this count the product is about
         // 1.1 * 10^12. The check has to work it out in more than 32 bits. The flaw is placed at
         // the count field, 20 + 9 = 29.
         b[20 + 8] = 255;
         Put32(b, 20 + 9, 0xFFFFFFFF);
     },
     "payload past the end of the map", 29},
    {"text without its zero", [](Bytes &b) { b[63] = 'd'; },
     "\"STR \" payload without its terminating zero", 60},
    {"text of no bytes",
     [](Bytes &b) {
         // name becomes an empty payload; the 4 bytes after it pad the record out
         b[42 + 8] = 0;
     },
     "\"STR \" payload without its terminating zero", 60},
    {"nested usedSize", [](Bytes &b) { Put32(b, 82, 31); }, "usedSize disagrees with the length",
     82},
    {"nested text without its zero", [](Bytes &b) { b[113] = 'y'; },
     "\"STR \" payload without its terminating zero", 112},
    {"nested map in two-byte elements",
     [](Bytes &b) {
         // 2 * 16 covers the same bytes as 1 * 32, so the payload still fits and the element size
         // is the one thing left to object to.
         b[64 + 8] = 2;
         Put32(b, 64 + 9, 16); // the same 32 bytes
     },
     "\"DMAP\" element size is not 1", 72},
    {"bytes after the last record",
     [](Bytes &b) {
         // usedSize is raised along with the real length, so those two agree at 116. What gives
         // the damage away is that the last record ends at 114.
         b.push_back(0);
         b.push_back(0);
         Put32(b, 0, 116);
     },
     "usedSize disagrees with the end of the last record", 114},
    {"record header cut off",
     [](Bytes &b) { b = Hex("14 00 00 00 01 00 00 00 0C 00 00 00 41 41 41 41 56 4F 49 44"); },
     "record header past the end of the map", 12},
    {"nested 65 deep", [](Bytes &b) { b = Nested(65); }, "maps nested too deep", 30 * 65},
};

} // namespace

TEST(DamagedMap, TheSoundMapPassesAndLoads) {
    // The baseline: if the undamaged bytes failed, the refusals in the next test would prove
    // nothing.
    Bytes b = SoundMap();
    ASSERT_EQ(b.size(), 114u);
    GFlaw flaw;
    EXPECT_TRUE(CheckDataMap(b.data(), b.size(), &flaw));
    EXPECT_FALSE(flaw.Found());
    GDataMap map;
    EXPECT_TRUE(map.SetBufferChecked(b.data(), b.size(), &flaw));
    EXPECT_EQ(map.GetNumAttributes(), 3u);
    // 64 levels are still accepted, and the table of damages has the refusal at 65. The flaw
    // argument may be null when the reason is not wanted.
    EXPECT_TRUE(CheckDataMap(Nested(64).data(), Nested(64).size(), nullptr));
}

// Each row starts from a fresh sound map and goes through the check alone, the checked load and
// the plain load. The first two must report the same reason.
TEST(DamagedMap, EachDamageIsNamedAndLeavesAnEmptyMap) {
    for (const Damage &d : kDamages) {
        SCOPED_TRACE(d.what);
        Bytes b = SoundMap();
        d.apply(b);
        // A new flaw for each row, so a reason left by an earlier one cannot satisfy the
        // comparison.
        GFlaw flaw;
        EXPECT_FALSE(CheckDataMap(b.data(), b.size(), &flaw));
        EXPECT_STREQ(flaw.reason, d.reason);
        EXPECT_EQ(flaw.offset, d.offset);

        GDataMap map;
        GIntAttrib old;
        // The map holds a record before the load. A refused load must drop it too, and not fall
        // back to the old contents.
        old.id = Id2Int("old!");
        old.value = 1;
        map.AddAttrib(old);
        GFlaw again;
        EXPECT_FALSE(map.SetBufferChecked(b.data(), b.size(), &again));
        EXPECT_STREQ(again.reason, d.reason);
        EXPECT_EQ(map.GetBufferSize(), 8u);
        EXPECT_EQ(map.GetNumAttributes(), 0u);
        EXPECT_EQ(Of(map.GetBuffer(), 8), Hex("08 00 00 00 00 00 00 00"));
        for (const char *id : {"CHDN", "name", "parm", "old!"})
            EXPECT_FALSE(map.FindAttrib(Id2Int(id), SearchById)) << id;
        // Walks the search modes by number, which relies on SearchById being the first and
        // SearchByIndex the last of consecutive values. The index search asks for record 0, the
        // first that would exist.
        for (int mode = SearchById; mode <= SearchByIndex; ++mode) {
            GIntAttrib a;
            EXPECT_FALSE(map.FindAttrib(&a, mode == SearchByIndex ? 0 : Id2Int("INT "),
                                        GDataMapSearchType(mode)));
        }

        map.SetBuffer(b.data(), b.size()); // the plain form ends the same way
        EXPECT_EQ(map.GetBufferSize(), 8u);
        GIntAttrib after;
        after.id = Id2Int("next");
        after.value = 2;
        EXPECT_TRUE(map.AddAttrib(after)) << "the emptied map is usable";
        // A map with one integer: 8 + 4 + 18 + 4 = 34 bytes, so the add started from an empty map
        // and not behind leftovers.
        EXPECT_EQ(map.GetBufferSize(), 34u);
    }
}

TEST(DamagedMap, NullBytesAreRefused) {
    GDataMap map;
    GFlaw flaw;
    // The length of 20 is plausible by itself; the null pointer has to be noticed before anything
    // is read.
    EXPECT_FALSE(map.SetBufferChecked(nullptr, 20, &flaw));
    EXPECT_TRUE(flaw.Found());
    EXPECT_EQ(map.GetBufferSize(), 8u);
}

// Nested maps under another tag are not checked with their outer map; loading one as a
// nested map checks it then.
TEST(DamagedMap, NestedBytesUnderAnotherTagAreCheckedWhenLoaded) {
    // The header claims 16 bytes and 5 records, but five table entries would end at 8 + 5 * 4 =
    // 28.
    Bytes broken = Hex("10 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00");
    // Stored as an array, the bytes carry the tag "ARRY", so the outer map takes them as plain
    // data and the add succeeds.
    GArrayAttrib raw(broken.data(), 1, static_cast<unsigned long>(broken.size()), true);
    raw.id = Id2Int("parm");
    GDataMap map;
    ASSERT_TRUE(map.AddAttrib(raw));
    GDataMapAttrib nested;
    GIntAttrib keep;
    // nested starts with a record of its own, which lets the size check below prove that a failed
    // load empties it.
    keep.id = Id2Int("keep");
    nested.value.AddAttrib(keep);
    // The map writes its complaint to standard output, so capturing has to begin before the
    // search.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(map.FindAttrib(&nested, Id2Int("parm"), SearchById));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not reset the data structure.");
    EXPECT_EQ(nested.value.GetBufferSize(), 8u);

    // This time the same bytes are described as eight elements of 2 bytes. A nested map is made of
    // one-byte elements, so count alone would give 8 bytes where the header says 16.
    GArrayAttrib wide(broken.data(), 2, 8, true); // 16 bytes, but count says 8
    wide.id = Id2Int("wide");
    ASSERT_TRUE(map.AddAttrib(wide));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(map.FindAttrib(&nested, Id2Int("wide"), SearchById));
    testing::internal::GetCapturedStdout();
}
