//===- tests/persist/LoadedEntryTest.cpp - Entries made in place from a loaded file -===//
// A loaded entry's map lies in the bytes read from the file and its texts are made only when
// used, so every entry must read, search, change, copy and die exactly as one given the same
// bytes through SetBuffer does, wherever in the file its bytes happen to lie.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kiv/gtl/List.h"
#include "kiv/persist/GIntAttrib.h"
#include "kiv/persist/GRepository.h"
#include "kiv/persist/GStringAttrib.h"
#include "kiv/persist/GVoidAttrib.h"
#include "kiv/persist/reGComponent.h"
#include "tests/persist/PersistTestSupport.h"

using namespace persist_test;

namespace {

void AddInt(GDataMap &m, const char *id, int32_t v) {
    GIntAttrib a;
    a.id = Id2Int(id);
    a.value = v;
    ASSERT_TRUE(m.AddAttrib(a));
}
void AddStr(GDataMap &m, const char *id, const std::string &text) {
    GStringAttrib a;
    a.id = Id2Int(id);
    a.value = reinterpret_cast<unsigned char *>(const_cast<char *>(text.c_str()));
    ASSERT_TRUE(m.AddAttrib(a));
}

Bytes MapOf(const std::function<void(GDataMap &)> &build) {
    GDataMap m;
    build(m);
    return Of(m.GetBuffer(), m.GetBufferSize());
}

// Two records with one id: AddAttrib would replace the first, so the second is spliced in.
Bytes WithSecondRecord(const Bytes &map, const char *id, const std::string &text) {
    GDataMap m;
    m.SetBuffer(map.data(), map.size());
    AddStr(m, "ZZZZ", text);
    Bytes b = Of(m.GetBuffer(), m.GetBufferSize());
    uint32_t last = Get32(b, 4) - 1;
    Put32(b, Get32(b, 8 + 4 * last), Id2Int(id));
    return b;
}

struct Case {
    const char *what;
    Bytes map;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    auto add = [&](const char *what, const std::function<void(GDataMap &)> &build) {
        cases.push_back({what, MapOf(build)});
    };
    add("a component entry", [](GDataMap &m) {
        AddInt(m, "TYPE", 1);
        AddStr(m, "PATH", "");
        AddStr(m, "MIME", "");
        AddStr(m, "COMP", "0123456789abcde");
        AddStr(m, "MDNM", "/usr/lib/kiv/addons/term.so");
    });
    add("texts in both strings", [](GDataMap &m) {
        AddInt(m, "TYPE", 2);
        AddStr(m, "PATH", "/usr/share/kiv");
        AddStr(m, "MIME", "text/plain");
    });
    add("a text far longer than a string keeps inline", [](GDataMap &m) {
        AddStr(m, "MIME", std::string(300, 'm'));
        AddStr(m, "PATH", std::string(47, 'p'));
        AddInt(m, "TYPE", -3);
    });
    add("no records", [](GDataMap &) {});
    add("only other records", [](GDataMap &m) { AddInt(m, "SIZE", 4); });
    add("a TYPE too short for its value and texts without a zero", [](GDataMap &m) {
        AddStr(m, "TYPE", "a");        // two bytes where four are read
        AddInt(m, "PATH", 0x41424344); // no zero in its four bytes
        AddInt(m, "MIME", 0x00414243); // a zero in its last byte
    });
    add("forty records", [](GDataMap &m) {
        for (int i = 0; i < 37; ++i)
            AddInt(m, ("R" + std::to_string(100 + i)).c_str(), i);
        AddStr(m, "MIME", "late");
        AddInt(m, "TYPE", 7);
        AddStr(m, "PATH", "later");
    });
    Bytes twice = MapOf([](GDataMap &m) {
        AddInt(m, "TYPE", 1);
        AddStr(m, "PATH", "first");
        AddStr(m, "MIME", "");
    });
    cases.push_back({"PATH twice", WithSecondRecord(twice, "PATH", "second")});
    cases.push_back({"MIME twice", WithSecondRecord(twice, "MIME", "second")});
    return cases;
}

Bytes FileOf(const std::vector<Case> &cases) {
    Bytes file(16);
    Put32(file, 0, Id2Int("SUPP"));
    Put32(file, 4, 16);
    Put32(file, 8, uint32_t(cases.size()));
    Put32(file, 12, 16);
    for (const Case &c : cases)
        file.insert(file.end(), c.map.begin(), c.map.end());
    return file;
}

class LoadedEntry : public TempDirTest {
protected:
    std::string Write(const std::vector<Case> &cases) {
        std::string p = PathOf("loaded.rep");
        WriteFile(p, FileOf(cases));
        return p;
    }
};

// Whatever the bytes, a loaded entry has the members, cursors and map an entry given the same
// bytes has, and the load says on the output what SetBuffer says.
TEST_F(LoadedEntry, ReadsAsAnEntryGivenTheSameBytes) {
    const std::vector<Case> cases = Cases();
    std::string said;
    std::vector<GRepositoryEntry *> given;
    testing::internal::CaptureStdout();
    for (const Case &c : cases) {
        given.push_back(new GRepositoryEntry);
        given.back()->SetBuffer(c.map.data(), c.map.size());
    }
    said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said, "") << "the refused records must say so";

    GRepository r;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(r.Init(GString(Write(cases).c_str()), false, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), said);
    ASSERT_EQ(r.GetEntries(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string what = cases[i].what;
        GRepositoryEntry &loaded = *r[i], &ref = *given[i];
        EXPECT_EQ(loaded.type, ref.type) << what;
        EXPECT_STREQ(loaded.path.c_str(), ref.path.c_str()) << what;
        EXPECT_STREQ(loaded.mime.c_str(), ref.mime.c_str()) << what;
        EXPECT_EQ(loaded.path.Size(), ref.path.Size()) << what;
        EXPECT_EQ(loaded.GetIdCursor(), ref.GetIdCursor()) << what;
        EXPECT_EQ(loaded.GetTypeCursor(), ref.GetTypeCursor()) << what;
        EXPECT_EQ(loaded.GetSearchList().Size(), ref.GetSearchList().Size()) << what;
        // Searches by id, in and out of order, find the same records and move the same cursor.
        const uint32_t keys[] = {Id2Int("PATH"), Id2Int("MIME"), Id2Int("TYPE"), Id2Int("R120"),
                                 Id2Int("NONE"), Id2Int("PATH"), Id2Int("MIME"), Id2Int("PATH")};
        for (uint32_t key : keys) {
            GVoidAttrib a, b;
            bool found = loaded.FindAttrib(&a, key, SearchByIdCursor);
            EXPECT_EQ(found, ref.FindAttrib(&b, key, SearchByIdCursor)) << what;
            EXPECT_EQ(loaded.GetIdCursor(), ref.GetIdCursor()) << what;
            if (found) {
                EXPECT_EQ(a.data - loaded.GDataMap::GetBuffer(), b.data - ref.GDataMap::GetBuffer())
                    << what;
            }
        }
        GRepositoryEntry twin;
        testing::internal::CaptureStdout();
        twin.SetBuffer(cases[i].map.data(), cases[i].map.size());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(loaded == twin, ref == twin) << what;
        EXPECT_EQ(Of(loaded.GetBuffer(), loaded.GetBufferSize()), cases[i].map) << what;
        delete given[i];
    }
}

// Entries changed in every way a map can change, then copied, removed, saved and loaded again;
// a copy made of a loaded entry outlives the repository. Run under the address checker, this
// also shows that no entry frees or writes bytes that are not its own.
TEST_F(LoadedEntry, ChangesCopiesAndLifetimesStayRight) {
    std::vector<Case> cases = Cases();
    const size_t n = cases.size();
    std::string p = Write(cases);
    GRepositoryEntry outlives;
    Bytes small = MapOf([](GDataMap &m) { AddInt(m, "TYPE", 9); });
    Bytes large = MapOf([](GDataMap &m) {
        AddInt(m, "TYPE", 8);
        AddStr(m, "PATH", std::string(500, 'x'));
    });
    {
        GRepository r;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(r.Init(GString(p.c_str()), false, false));
        // Grown past its bytes in the file.
        AddStr(*r[0], "MORE", std::string(100, 'g'));
        cases[0].map = Of(r[0]->GDataMap::GetBuffer(), r[0]->GDataMap::GetBufferSize());
        // Refilled with as many bytes (in place), and with fewer then more (moved out).
        r[4]->SetBuffer(small.data(), small.size());
        EXPECT_EQ(r[4]->type, 9u);
        r[2]->SetBuffer(small.data(), small.size());
        r[2]->SetBuffer(large.data(), large.size());
        EXPECT_EQ(r[2]->type, 8u);
        EXPECT_EQ(r[2]->path.Size(), 500u);
        cases[4].map = small;
        cases[2].map = large;
        // Loaded from loaded, and from itself.
        *r[3] = *r[6];
        *r[6] = *r[6];
        cases[3].map = cases[6].map;
        // Its texts written and copied: the strings are its own, the map is not touched.
        r[4]->path << "/more";
        r[4]->mime = "x";
        EXPECT_STREQ(r[4]->path.c_str(), "/more");
        GString empty(r[0]->path), full(r[1]->path);
        EXPECT_EQ(empty.Size(), 0u);
        EXPECT_STREQ(full.c_str(), "/usr/share/kiv");
        // A payload written through a handed-out pointer travels with copies.
        GVoidAttrib a;
        ASSERT_TRUE(r[5]->FindAttrib(&a, Id2Int("TYPE"), SearchByIdCursor));
        a.data[0] = 'B';
        cases[5].map = Of(r[5]->GDataMap::GetBuffer(), r[5]->GDataMap::GetBufferSize());
        GRepositoryEntry copy;
        copy = *r[5];
        EXPECT_EQ(Of(copy.GetBuffer(), copy.GetBufferSize()), cases[5].map);
        outlives = *r[7];
        // A map damaged through its buffer copies as an empty map.
        GRepositoryEntry before;
        before = *r[8];
        r[8]->GetBuffer()[0] ^= 0x40;
        GRepositoryEntry damaged;
        damaged = *r[8];
        EXPECT_EQ(damaged.GetNumAttributes(), 0u);
        *r[8] = before;
        // Removed before the repository goes (its keys are no other entry's).
        GRepositoryEntry probe;
        probe = *r[1];
        EXPECT_TRUE(r - probe);
        cases.erase(cases.begin() + 1);
        EXPECT_EQ(r.GetEntries(), n - 1);
        EXPECT_TRUE(r.Write());
        // Loaded again over what was loaded.
        ASSERT_TRUE(r.Init(GString(p.c_str()), false, true));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(r.GetEntries(), n - 1);
        for (size_t i = 0; i + 1 < n; ++i)
            EXPECT_EQ(Of(r[i]->GetBuffer(), r[i]->GetBufferSize()), cases[i].map) << cases[i].what;
    }
    EXPECT_EQ(Of(outlives.GetBuffer(), outlives.GetBufferSize()), cases[6].map);
    EXPECT_STREQ(outlives.path.c_str(), "first");
    EXPECT_EQ(ReadFile(p), FileOf(cases));
}

// A save sends runs of loaded entries straight from the bytes they lie in: whatever was
// changed, removed or added among them, the file holds every entry in order, byte for byte.
TEST_F(LoadedEntry, SavesWriteEveryEntryInOrderAroundChanges) {
    struct Edit {
        const char *what;
        std::function<void(GRepository &, std::vector<Case> &)> edit;
    };
    const Edit edits[] = {
        {"nothing changed", [](GRepository &, std::vector<Case> &) {}},
        {"one in the middle grown",
         [](GRepository &r, std::vector<Case> &cases) {
             AddStr(*r[1500], "MORE", "grown");
             cases[1500].map =
                 Of(r[1500]->GDataMap::GetBuffer(), r[1500]->GDataMap::GetBufferSize());
         }},
        {"the second refilled in place with fewer bytes, the last removed",
         [](GRepository &r, std::vector<Case> &cases) {
             Bytes shorter = cases[0].map;
             r[1]->SetBuffer(shorter.data(), shorter.size());
             cases[1].map = shorter;
             GRepositoryEntry probe;
             probe = *r[cases.size() - 1];
             EXPECT_TRUE(r - probe);
             cases.pop_back();
         }},
        {"one added at the end, larger than a run sent on its own",
         [](GRepository &r, std::vector<Case> &cases) {
             GRepositoryEntry big(5, GString(std::string(100000, 'b').c_str()), "");
             EXPECT_TRUE(r + big);
             cases.push_back({"", Of(big.GetBuffer(), big.GetBufferSize())});
         }},
    };
    for (const Edit &e : edits) {
        std::vector<Case> cases;
        for (int i = 0; i < 3000; ++i) // 3000 entries of different lengths: runs past 64 KB
            cases.push_back({"", MapOf([i](GDataMap &m) {
                                 AddInt(m, "TYPE", 0);
                                 AddStr(m, "PATH",
                                        std::string(static_cast<size_t>(i % 50), 'p') +
                                            std::to_string(i));
                                 AddStr(m, "MIME", "");
                             })});
        std::string p = Write(cases);
        {
            GRepository r;
            ASSERT_TRUE(r.Init(GString(p.c_str()), false, false)) << e.what;
            e.edit(r, cases);
            EXPECT_TRUE(r.Write()) << e.what;
        }
        EXPECT_EQ(ReadFile(p), FileOf(cases)) << e.what;
    }
}

// The children list is made only when first asked for: made late, after loads, adds and
// removals, it lists the same entries in the same order as one asked for from the start.
TEST_F(LoadedEntry, AChildrenListMadeLateListsWhatOneKeptAllAlongLists) {
    std::vector<Case> cases;
    for (int i = 0; i < 12; ++i)
        cases.push_back({"", MapOf([i](GDataMap &m) {
                             AddInt(m, "TYPE", i % 3); // kinds 1 and 2 are children
                             AddStr(m, "PATH", "/p/" + std::to_string(i));
                             AddStr(m, "MIME", "");
                         })});
    std::string p = Write(cases);
    GRepository early, late;
    ASSERT_TRUE(early.Init(GString(p.c_str()), false, true));
    ASSERT_TRUE(late.Init(GString(p.c_str()), false, true));
    ASSERT_NE(early.GetChildren(), nullptr);
    auto edit = [](GRepository &r) {
        GRepositoryEntry child(1, "/added/child", ""), other(0, "/added/other", "");
        EXPECT_TRUE(r + child);
        EXPECT_TRUE(r + other);
        GRepositoryEntry gone(1, "/p/4", "");
        EXPECT_TRUE(r - gone);
        GRepositoryEntry kept(2, "/p/5", "");
        EXPECT_TRUE(r + kept); // a replacement: no second child
    };
    edit(early);
    edit(late);
    auto positions = [](GRepository &r) {
        std::vector<unsigned long> at;
        Gtl::List<GRepositoryEntry *> *children = r.GetChildren();
        for (unsigned long c = 0; c < children->Size(); ++c)
            for (unsigned long i = 0; i < r.GetEntries(); ++i)
                if (r[i] == (*children)[c])
                    at.push_back(i);
        return at;
    };
    // Kinds 1 and 2 of the twelve, /p/4 gone (later ones move up one), the added child last.
    std::vector<unsigned long> want = {1, 2, 4, 6, 7, 9, 10, 11};
    EXPECT_EQ(positions(early), want);
    EXPECT_EQ(positions(late), want);
}

// The strings of loaded entries make their text the first time someone reads it, from any
// thread: two threads reading them at once read the same texts.
TEST_F(LoadedEntry, TextsReadFromTwoThreadsAtOnce) {
    std::vector<Case> cases;
    for (int i = 0; i < 200; ++i)
        cases.push_back({"", MapOf([i](GDataMap &m) {
                             AddInt(m, "TYPE", 1);
                             AddStr(m, "PATH", i % 2 ? "" : "/path/" + std::to_string(i));
                             AddStr(m, "MIME", "");
                         })});
    GRepository r;
    ASSERT_TRUE(r.Init(GString(Write(cases).c_str()), false, true));
    std::vector<GRepositoryEntry *> entries;
    for (size_t i = 0; i < cases.size(); ++i)
        entries.push_back(r[i]);
    auto read = [&](std::vector<std::string> &out) {
        for (GRepositoryEntry *e : entries)
            out.push_back(std::string(e->path.c_str()) + "|" + e->mime.c_str());
    };
    std::vector<std::string> first, second;
    std::thread other([&] { read(second); });
    read(first);
    other.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[4], "/path/4|");
    EXPECT_EQ(first[5], "|");
}

} // namespace
