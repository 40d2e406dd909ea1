//===- tests/persist/RepositoryEntryTest.cpp - Plain and component entries -===//
#include <gtest/gtest.h>

#include <memory>

#include "kiv/persist/GRepositoryEntry.h"
#include "kiv/persist/GStringAttrib.h"
#include "kiv/persist/GVoidAttrib.h"
#include "kiv/persist/reGComponent.h"
#include "tests/persist/PersistTestSupport.h"

using namespace persist_test;

namespace {

// The calls go to the entry and not to its GDataMap base, so an entry that is not yet synced
// writes its members into the map before the bytes are taken.
Bytes MapOf(GRepositoryEntry &e) {
    return Of(e.GetBuffer(), e.GetBufferSize());
}

// Walks the records in stored order and spells each id lowest byte first, the order its four
// characters have in the map. A PATH record thus comes back as "PATH".
std::vector<std::string> RecordIds(GDataMap &m) {
    std::vector<std::string> ids;
    for (unsigned long i = 0; i < m.GetNumAttributes(); ++i) {
        GVoidAttrib record;
        EXPECT_TRUE(m.FindAttrib(&record, i, SearchByIndex));
        uint32_t id = record.id;
        ids.push_back({char(id), char(id >> 8), char(id >> 16), char(id >> 24)});
    }
    return ids;
}

// Stores bare pointers and copies no text, so the arguments must outlive the component's use of
// them; string literals do. The casts are needed because the text members are non-const unsigned
// char pointers.
void Describe(reGComponent &c, const char *frnm, const char *vrid, const char *mdnm) {
    c.componentId = SampleId();
    c.frnmText = reinterpret_cast<unsigned char *>(const_cast<char *>(frnm));
    c.vridText = reinterpret_cast<unsigned char *>(const_cast<char *>(vrid));
    c.mdnmText = reinterpret_cast<unsigned char *>(const_cast<char *>(mdnm));
}

// The length 0xBE and the record count 7 come first, then seven offsets, so the records start at 8
// + 7 * 4 = 36 = 0x24. A record is an 18-byte header (id, type tag, element size, count,
// dataOffset, a zero byte) followed by its payload. TYPE takes 18 + 4 = 22 bytes, which puts PATH
// at 58 = 0x3A.
const char kComponentMap[] = // the 190-byte map of a component with MDNM "abc"
    "BE 00 00 00 07 00 00 00 24 00 00 00 3A 00 00 00 4D 00 00 00 60 00 00 00 82 00 00 00"
    "95 00 00 00 A8 00 00 00"
    "54 59 50 45 49 4E 54 20 04 01 00 00 00 36 00 00 00 00 01 00 00 00"
    "50 41 54 48 53 54 52 20 01 01 00 00 00 4C 00 00 00 00 00"
    "4D 49 4D 45 53 54 52 20 01 01 00 00 00 5F 00 00 00 00 00"
    "43 4F 4D 50 20 49 44 20 10 01 00 00 00 72 00 00 00 00"
    "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10"
    "46 52 4E 4D 53 54 52 20 01 01 00 00 00 94 00 00 00 00 00"
    "56 52 49 44 53 54 52 20 01 01 00 00 00 A7 00 00 00 00 00"
    "4D 44 4E 4D 53 54 52 20 01 04 00 00 00 BA 00 00 00 00 61 62 63 00";

} // namespace

TEST(RepositoryEntry, ComponentMapByteForByte) {
    reGComponent c;
    EXPECT_EQ(c.type, 0u);
    EXPECT_FALSE(c.IsSynced());
    Describe(c, "", "", "abc");
    // Reset is what gives a component its type 1 and writes the members into the map; setting the
    // members through Describe does neither.
    c.Reset();
    EXPECT_EQ(c.type, 1u);
    EXPECT_TRUE(c.IsSynced());
    EXPECT_EQ(MapOf(c), Hex(kComponentMap));
    EXPECT_EQ(RecordIds(c),
              (std::vector<std::string>{"TYPE", "PATH", "MIME", "COMP", "FRNM", "VRID", "MDNM"}));
}

TEST(RepositoryEntry, PlainEntryFillsItsMapOnFirstUse) {
    GRepositoryEntry e(0, "", "");
    // The qualified call goes round the entry's own GetBufferSize, which would fill the map. The 8
    // bytes are the length and a record count of zero. The next line fills it: 8 + 3 * 4 for the
    // table, 22 for TYPE and 19 each for the empty PATH and MIME make 80.
    EXPECT_EQ(e.GDataMap::GetBufferSize(), 8u) << "no records before the first use";
    EXPECT_EQ(e.GetBufferSize(), 80u);
    EXPECT_EQ(MapOf(e),
              Hex("50 00 00 00 03 00 00 00 14 00 00 00 2A 00 00 00 3D 00 00 00 54 59 50 45 49 4E"
                  "54 20 04 01 00 00 00 26 00 00 00 00 00 00 00 00 50 41 54 48 53 54 52 20 01 01"
                  "00 00 00 3C 00 00 00 00 00 4D 49 4D 45 53 54 52 20 01 01 00 00 00 4F 00 00 00"
                  "00 00"));
    e.type = 2;
    // Offset 38 is the TYPE payload: the first record starts at 20 and its header takes 18 bytes.
    EXPECT_EQ(Get32(MapOf(e), 38), 0u) << "once synced, members reach the map only by Reset";
    e.Reset();
    EXPECT_EQ(Get32(MapOf(e), 38), 2u);
}

TEST(RepositoryEntry, KeyListsIdentifyEntries) {
    GRepositoryEntry plain(0, "p", "m");
    ASSERT_EQ(plain.GetSearchList().Size(), 3u);
    EXPECT_EQ(plain.GetSearchList()[0], Id2Int("TYPE"));
    EXPECT_EQ(plain.GetSearchList()[1], Id2Int("PATH"));
    EXPECT_EQ(plain.GetSearchList()[2], Id2Int("MIME"));
    reGComponent c;
    ASSERT_EQ(c.GetSearchList().Size(), 4u);
    EXPECT_EQ(c.GetSearchList()[3], Id2Int("COMP"));
}

TEST(RepositoryEntry, ComponentCopiedThroughAPlainEntryComesBackWhole) {
    reGComponent source;
    Describe(source, "Friendly", "1.2", "/lib/addon.so");
    source.path = "some/path";
    source.mime = "x/y";
    GRepositoryEntry middle(0, "", "");
    // No Reset came before this, so reading source here has to sync it first; the type 1 checked
    // next is the sign that it did.
    middle = source;
    EXPECT_EQ(middle.type, 1u);
    EXPECT_STREQ(middle.path.c_str(), "some/path");
    EXPECT_STREQ(middle.mime.c_str(), "x/y");
    EXPECT_EQ(MapOf(middle), MapOf(source)) << "the plain entry keeps records it does not read";

    auto back = std::make_unique<reGComponent>();
    *back = middle;
    EXPECT_EQ(back->type, 1u);
    EXPECT_STREQ(back->path.c_str(), "some/path");
    EXPECT_STREQ(back->mime.c_str(), "x/y");
    EXPECT_TRUE(back->componentId == SampleId());
    EXPECT_STREQ(reinterpret_cast<const char *>(back->frnmText), "Friendly");
    EXPECT_STREQ(reinterpret_cast<const char *>(back->vridText), "1.2");
    EXPECT_STREQ(reinterpret_cast<const char *>(back->mdnmText), "/lib/addon.so");
    // A half-open range check against the raw map: the text may start at its first byte but not at
    // its end.
    EXPECT_TRUE(back->GDataMap::GetBuffer() <= back->mdnmText &&
                back->mdnmText < back->GDataMap::GetBuffer() + back->GDataMap::GetBufferSize())
        << "the texts point into the entry's own map";
}

TEST(RepositoryEntry, ComponentAssignmentDoesNotBorrowTheOthersTexts) {
    reGComponent target;
    {
        // Source is destroyed before the checks below, so a text of target that still pointed into
        // source's map would be read after that map is gone.
        reGComponent source;
        Describe(source, "F", "V", "image.so");
        source.Reset();
        target = source;
    }
    EXPECT_STREQ(reinterpret_cast<const char *>(target.mdnmText), "image.so");
    EXPECT_STREQ(reinterpret_cast<const char *>(target.frnmText), "F");
}

TEST(RepositoryEntry, ChangedLengthAppendsAndSetKeepsTheOldText) {
    GRepositoryEntry e(0, "old", "");
    e.Reset();
    unsigned long before = e.GetNumAttributes();
    e.path = "much longer";
    e.Reset();
    EXPECT_EQ(e.GetNumAttributes(), before + 1);
    // The new PATH payload needs 12 bytes where the old one had 4, so Reset added a second PATH
    // record behind the first. Set reads the first match, and the member goes back to "old".
    e.Set();
    EXPECT_STREQ(e.path.c_str(), "old");
}

// The texts of a component read from a map point into it; a Reset that appends a record moves
// the map, and the texts must follow.
TEST(RepositoryEntry, TextsSurviveAResetThatMovesTheMap) {
    reGComponent c;
    Describe(c, "friendly name", "version 1", "/path/of/the/image.so");
    c.Reset();
    // The map is handed its own buffer, so SetBuffer has to cope with a source that it is about to
    // replace.
    c.SetBuffer(c.GetBuffer(), c.GetBufferSize()); // texts now live in the map
    ASSERT_TRUE(c.GDataMap::GetBuffer() <= c.mdnmText);
    // The map holds 230 bytes before this. The second PATH record takes 18 + 201 bytes and its
    // offset slot 4 more, 453 in all. The temporary string dies at the end of the statement, so
    // path must hold a copy.
    c.path = std::string(200, 'p').c_str(); // appended, and past the block
    c.Reset();
    EXPECT_GE(c.GetBufferSize(), 256u);
    EXPECT_STREQ(reinterpret_cast<const char *>(c.frnmText), "friendly name");
    EXPECT_STREQ(reinterpret_cast<const char *>(c.vridText), "version 1");
    EXPECT_STREQ(reinterpret_cast<const char *>(c.mdnmText), "/path/of/the/image.so");
    reGComponent copy;
    copy = c;
    EXPECT_STREQ(reinterpret_cast<const char *>(copy.mdnmText), "/path/of/the/image.so");
}

TEST(RepositoryEntry, SelfAssignmentChangesNothing) {
    reGComponent c;
    Describe(c, "F", "V", "abc");
    c.Reset();
    Bytes before = MapOf(c);
    // The reference presents the same object as its base type, so the assignment must notice the
    // identity itself; clearing the map first would lose the source.
    GRepositoryEntry &same = c;
    c = same;
    EXPECT_EQ(MapOf(c), before);
    EXPECT_STREQ(reinterpret_cast<const char *>(c.mdnmText), "abc");
    EXPECT_TRUE(c.componentId == SampleId());
}

TEST(RepositoryEntry, EqualityOnTheEntryKeys) {
    GRepositoryEntry a(0, "p", "m"), b(0, "p", "m"), other(0, "p", "n");
    a.Reset();
    b.Reset();
    other.Reset();
    GStringAttrib extra;
    // XTRA is in neither entry's key list, so the additional record must not influence the
    // comparison.
    extra.id = Id2Int("XTRA");
    extra.value = reinterpret_cast<unsigned char *>(const_cast<char *>("ignored"));
    b.AddAttrib(extra);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == other);

    reGComponent one, two;
    Describe(one, "", "", "one.so");
    Describe(two, "", "", "two.so");
    two.componentId.words[3] ^= 1;
    one.Reset();
    two.Reset();
    // A plain entry has no COMP key of its own, but its map keeps the COMP record, and the
    // component on the left of the comparison has COMP among its keys.
    GRepositoryEntry storedTwo(0, "", "");
    storedTwo = two;
    EXPECT_FALSE(one == storedTwo) << "COMP differs";
    two.componentId = SampleId();
    two.Reset();
    storedTwo = two;
    EXPECT_TRUE(one == storedTwo) << "MDNM is not a key";
}

TEST(RepositoryEntry, ForeignMapsLeaveMissingMembersAtTheirDefaults) {
    reGComponent c;
    Describe(c, "F", "V", "abc");
    // The members get values first, so that a default seen after SetBuffer was put there by it and
    // is not left over.
    c.path = "p";
    GDataMap onlyPath;
    GStringAttrib p;
    p.id = Id2Int("PATH");
    p.value = reinterpret_cast<unsigned char *>(const_cast<char *>("from the map"));
    onlyPath.AddAttrib(p);
    c.SetBuffer(onlyPath.GetBuffer(), onlyPath.GetBufferSize());
    EXPECT_STREQ(c.path.c_str(), "from the map");
    // The type is 0 and not 1, because reading a map does not go through Reset. The missing text
    // becomes an empty string and not a null pointer.
    EXPECT_EQ(c.type, 0u);
    EXPECT_STREQ(c.mime.c_str(), "");
    EXPECT_TRUE(c.componentId == NULLID);
    EXPECT_STREQ(reinterpret_cast<const char *>(c.mdnmText), "");

    Bytes damaged = Hex(kComponentMap);
    damaged[189] = 'x'; // MDNM loses its zero
    Describe(c, "F", "V", "abc");
    c.SetBuffer(damaged.data(), static_cast<unsigned long>(damaged.size()));
    // A map that fails the check is dropped whole: an empty 8-byte map takes its place, and even
    // PATH, whose record was intact, falls back to its default.
    EXPECT_EQ(c.GDataMap::GetBufferSize(), 8u);
    EXPECT_STREQ(reinterpret_cast<const char *>(c.mdnmText), "");
    EXPECT_STREQ(c.path.c_str(), "");
}
