//===- tests/persist/MapStorageTest.cpp - What the map's one-block storage must keep -===//
// A map copies a map it built or checked without checking it again, and looks just past the
// last record found before scanning; both shortcuts must give up as soon as someone else may
// have written its bytes.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kiv/persist/GArrayAttrib.h"
#include "kiv/persist/GDataMap.h"
#include "kiv/persist/GDataMapAttrib.h"
#include "kiv/persist/GIntAttrib.h"
#include "kiv/persist/GStringAttrib.h"
#include "kiv/persist/GVoidAttrib.h"
#include "tests/persist/PersistTestSupport.h"
#include "tests/support/AddressLimit.h"

using namespace persist_test;

namespace {

const unsigned long kHeader = 8, kRecordHeader = 18;

void AddInt(GDataMap &m, const char *id, int32_t v) {
    GIntAttrib a;
    a.id = Id2Int(id);
    a.value = v;
    ASSERT_TRUE(m.AddAttrib(a));
}
void AddStr(GDataMap &m, const char *id, const char *text) {
    GStringAttrib a;
    a.id = Id2Int(id);
    a.value = reinterpret_cast<unsigned char *>(const_cast<char *>(text));
    ASSERT_TRUE(m.AddAttrib(a));
}

// Bytes of a map, read from a copy so that the map itself hands nothing out.
Bytes Peek(GDataMap &m) {
    GDataMap copy(m);
    return Of(copy.GetBuffer(), copy.GetBufferSize());
}

uint32_t RecordId(const Bytes &b, uint32_t i) {
    return Get32(b, Get32(b, kHeader + 4 * i));
}

void ExpectEmpty(GDataMap &m, const std::string &what) {
    EXPECT_EQ(m.GetNumAttributes(), 0u) << what;
    EXPECT_EQ(m.GetBufferSize(), kHeader) << what;
}

// The seven records of a component entry.
void BuildEntry(GDataMap &m) {
    AddInt(m, "TYPE", 1);
    AddStr(m, "PATH", "");
    AddStr(m, "MIME", "");
    AddStr(m, "COMP", "0123456789abcdef");
    AddStr(m, "FRNM", "Terminal screen");
    AddStr(m, "VRID", "1.0");
    AddStr(m, "MDNM", "/usr/lib/kiv/addons/term.so");
}

// Every lookup answers what a plain scan from the start answers, and leaves the same cursor.
void ExpectScanResults(GDataMap &m, const std::vector<std::string> &keys, const std::string &what) {
    const Bytes b = Peek(m);
    const uint32_t n = Get32(b, 4);
    int step = 0;
    for (const std::string &k : keys) {
        for (GDataMapSearchType mode : {SearchById, SearchByIdCursor}) {
            uint32_t key = Id2Int(k.c_str());
            uint32_t want = n;
            for (uint32_t i = 0; i < n && want == n; ++i)
                if (RecordId(b, i) == key)
                    want = i;
            GVoidAttrib a;
            bool found = m.FindAttrib(&a, key, mode);
            SCOPED_TRACE(what + ", step " + std::to_string(step++) + ": " + k);
            ASSERT_EQ(found, want < n);
            EXPECT_EQ(m.GetIdCursor(), want < n ? want : 0u);
            if (found) { // the same record: duplicates differ in type and size
                uint32_t at = Get32(b, kHeader + 4 * want);
                EXPECT_EQ(a.type, Get32(b, at + 4));
                EXPECT_EQ(a.count, Get32(b, at + 9));
            }
        }
    }
}

TEST(MapStorage, IdSearchesFindTheLowestRecordWhateverTheCursor) {
    const std::vector<std::string> order = {"TYPE", "PATH", "MIME", "COMP", "FRNM", "VRID",
                                            "MDNM", "TYPE", "MDNM", "MDNM", "VRID", "NONE",
                                            "PATH", "MIME", "AAAA", "TYPE"};
    {
        GDataMap m;
        BuildEntry(m);
        ExpectScanResults(m, order, "built");
        GDataMap copy(m);
        ExpectScanResults(copy, order, "copied");
    }
    {
        // AAAA twice: the second add has another shape, so it is appended.
        GDataMap m;
        AddInt(m, "AAAA", 1);
        AddStr(m, "BBBB", "b");
        AddStr(m, "AAAA", "again");
        AddInt(m, "CCCC", 3);
        ExpectScanResults(m, {"BBBB", "AAAA", "BBBB", "CCCC", "AAAA", "AAAA"}, "added twice");
        GDataMap copy(m);
        ExpectScanResults(copy, {"BBBB", "AAAA", "BBBB", "AAAA"}, "its copy");
        GDataMap fromBytes;
        Bytes b = Peek(m);
        ASSERT_TRUE(fromBytes.SetBufferChecked(b.data(), b.size()));
        ExpectScanResults(fromBytes, {"BBBB", "AAAA", "BBBB", "AAAA"}, "set from bytes");
    }
    {
        // The first record renamed through the whole buffer to the name of the third.
        GDataMap m;
        BuildEntry(m);
        GVoidAttrib a;
        ASSERT_TRUE(m.FindAttrib(&a, Id2Int("PATH"), SearchByIdCursor));
        unsigned char *bytes = m.GetBuffer();
        uint32_t first = Get32(Of(bytes, m.GetBufferSize()), kHeader);
        uint32_t mime = Id2Int("MIME");
        for (unsigned i = 0; i < 4; ++i)
            bytes[first + i] = uint8_t(mime >> (8 * i));
        ExpectScanResults(m, {"MIME", "PATH", "MIME", "TYPE", "PATH", "MIME"}, "renamed");
        GDataMap copy(m);
        ExpectScanResults(copy, {"PATH", "MIME", "MIME"}, "copy of the renamed map");
    }
}

// A write through a pointer the map handed out, and the copies made after it.
struct Write {
    const char *what;
    std::function<void(GDataMap &)> write;
    bool damages;
};

unsigned char *PayloadOf(GDataMap &m, const char *id) {
    GVoidAttrib a;
    EXPECT_TRUE(m.FindAttrib(&a, Id2Int(id), SearchByIdCursor));
    return a.data;
}

TEST(MapStorage, CopiesAfterWritesThroughHandedOutPointers) {
    const Write writes[] = {
        {"usedSize through the buffer", [](GDataMap &m) { m.GetBuffer()[0] += 1; }, true},
        {"recordCount through the buffer", [](GDataMap &m) { m.GetBuffer()[4] = 200; }, true},
        {"a text's zero through FindAttrib", [](GDataMap &m) { PayloadOf(m, "VRID")[3] = 'x'; },
         true},
        {"a text's zero through LoadAttribute",
         [](GDataMap &m) {
             GVoidAttrib first, a;
             ASSERT_TRUE(m.FindAttrib(&first, 1, SearchByIndex));
             // SearchByIndex binds the second record; LoadAttribute takes its header.
             unsigned char *record = first.data - kRecordHeader;
             ASSERT_TRUE(m.LoadAttribute(record, &a));
             a.data[a.elementSize * a.count - 1] = '!';
         },
         true},
        {"a text's letters through FindAttrib", [](GDataMap &m) { PayloadOf(m, "FRNM")[0] = 't'; },
         false},
        {"an integer through FindAttrib", [](GDataMap &m) { PayloadOf(m, "TYPE")[0] = 7; }, false},
    };
    for (const Write &w : writes) {
        GDataMap m;
        BuildEntry(m);
        GDataMap before(m);
        w.write(m);
        GDataMap copied(m);
        GDataMap assigned;
        AddInt(assigned, "OLD ", 1);
        assigned = m;
        if (w.damages) {
            ExpectEmpty(copied, std::string(w.what) + ": copy");
            ExpectEmpty(assigned, std::string(w.what) + ": assignment");
        } else {
            Bytes now = Of(m.GetBuffer(), m.GetBufferSize());
            EXPECT_EQ(Peek(copied), now) << w.what;
            EXPECT_EQ(Peek(assigned), now) << w.what;
            EXPECT_NE(Peek(before), now) << w.what << ": the write reached the map";
        }
        // A copy made before the write has bytes of its own.
        EXPECT_EQ(before.GetNumAttributes(), 7u) << w.what;
        GDataMap again(before);
        EXPECT_EQ(again.GetNumAttributes(), 7u) << w.what;
    }
}

TEST(MapStorage, DamagedNestedMapCopiesAsEmpty) {
    GDataMapAttrib inner;
    AddStr(inner.value, "NAME", "inner");
    inner.id = Id2Int("NEST");
    GDataMap outer;
    ASSERT_TRUE(outer.AddAttrib(inner));
    AddInt(outer, "SIZE", 2);
    GVoidAttrib a;
    ASSERT_TRUE(outer.FindAttrib(&a, Id2Int("NEST"), SearchByIdCursor));
    a.data[0] = 0xff; // the nested map's usedSize
    GDataMap copy(outer);
    ExpectEmpty(copy, "nested damage");
}

// Records of every length from 0 to 150 characters, added one by one across the block's
// growth, read back from the map and from copies made on the way.
TEST(MapStorage, GrowingMapsKeepEveryRecord) {
    GDataMap m;
    std::vector<GDataMap *> copies;
    std::vector<std::string> texts;
    for (int n = 0; n <= 150; ++n) {
        std::string id = "R" + std::to_string(1000 + n).substr(1);
        texts.push_back(std::string(static_cast<size_t>(n), char('a' + n % 26)));
        AddStr(m, id.c_str(), texts.back().c_str());
        if (n % 37 == 0)
            copies.push_back(new GDataMap(m));
    }
    auto check = [&](GDataMap &map, int upTo, const std::string &what, unsigned more = 0) {
        ASSERT_EQ(map.GetNumAttributes(), unsigned(upTo + 1) + more) << what;
        for (int n = 0; n <= upTo; ++n) {
            std::string id = "R" + std::to_string(1000 + n).substr(1);
            GStringAttrib s;
            ASSERT_TRUE(map.FindAttrib(&s, Id2Int(id.c_str()), SearchByIdCursor)) << what;
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(s.value)),
                      texts[static_cast<size_t>(n)])
                << what << " " << n;
        }
    };
    check(m, 150, "the map");
    for (size_t i = 0; i < copies.size(); ++i) {
        check(*copies[i], int(i) * 37, "copy " + std::to_string(i));
        AddStr(*copies[i], "MORE", "after the copy");
        check(*copies[i], int(i) * 37, "copy " + std::to_string(i) + " grown", 1);
        delete copies[i];
    }
}

// A map that cannot get a larger block refuses the add and keeps what it held.
TEST(MapStorage, AnAddThatFindsNoMemoryFailsAndKeepsTheMap) {
    KIV_SKIP_UNDER_SANITIZER();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const unsigned long kBig = 64ul << 20;
        GDataMap m;
        {
            std::vector<unsigned char> bytes(kBig, 7);
            GArrayAttrib big(bytes.data(), 1, kBig, true);
            big.id = Id2Int("BIG ");
            if (!m.AddAttrib(big))
                _exit(10);
        }
        unsigned long held = m.GetBufferSize();
        // Room for much, but not for the map's block twice over.
        if (!LimitAddressSpaceTo(kBig / 2))
            _exit(11);
        GIntAttrib small;
        small.id = Id2Int("SMAL");
        small.value = 5;
        if (m.AddAttrib(small))
            _exit(12);
        if (m.GetBufferSize() != held || m.GetNumAttributes() != 1)
            _exit(13);
        GArrayAttrib found(nullptr, 1, 0, true);
        if (!m.FindAttrib(&found, Id2Int("BIG "), SearchById) || found.count != kBig ||
            found.data[0] != 7 || found.data[kBig - 1] != 7)
            _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 first add, 11 limit, 12 add accepted, 13 map changed, 14 contents";
}

// A map made when not even its first block can be had reads as empty, refuses every write
// with false and works as any other once memory is back.
TEST(MapStorage, AMapWithoutMemoryForItsFirstBlockIsEmptyAndRefusesWrites) {
    KIV_SKIP_UNDER_SANITIZER();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!LimitAddressSpaceTo(8ul << 20))
            _exit(10);
        Hoard hoard;
        hoard.TakeAll();
        {
            GDataMap m;
            GIntAttrib a;
            a.id = Id2Int("INT ");
            a.value = 5;
            if (m.GetNumAttributes() != 0 || m.GetBufferSize() != kHeader)
                _exit(11);
            if (m.AddAttrib(a) || m.GetNumAttributes() != 0)
                _exit(12);
            GVoidAttrib found;
            if (m.FindAttrib(&found, Id2Int("INT "), SearchById))
                _exit(13);
            GDataMap copy(m);
            copy = m;
            if (copy.GetNumAttributes() != 0 || copy.GetBufferSize() != kHeader)
                _exit(14);
            hoard.Release();
            if (!m.AddAttrib(a) || m.GetNumAttributes() != 1)
                _exit(15);
            GDataMap after(m);
            GIntAttrib back;
            if (!after.FindAttrib(&back, Id2Int("INT "), SearchById) || back.value != 5)
                _exit(16);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 limit, 11 not empty, 12 add accepted, 13 found, "
                                         "14 copy not empty, 15 add after, 16 copy after";
}

} // namespace
