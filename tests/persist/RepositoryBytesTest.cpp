//===- tests/persist/RepositoryBytesTest.cpp - A repository file read as bytes only ---===//
// GRepositoryBytes must load exactly what a read-only repository loads, and fail exactly where
// and why it fails: the listing tool trusts it for both.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kiv/persist/GRepository.h"
#include "kiv/persist/GRepositoryBytes.h"
#include "kiv/persist/reGComponent.h"
#include "tests/persist/PersistTestSupport.h"

using namespace persist_test;
namespace fs = std::filesystem;

namespace {

class RepositoryBytes : public TempDirTest {
protected:
    // A file of a plain entry and n components, written by the repository itself.
    std::string Written(unsigned n) {
        std::string p = PathOf("sample.rep");
        GRepository r;
        EXPECT_TRUE(r.Init(GString(p.c_str()), true, false));
        GRepositoryEntry plain(2, "a/path", "text/plain");
        EXPECT_TRUE(r + plain);
        for (unsigned i = 0; i < n; ++i) {
            reGComponent c;
            std::string image = "/images/c" + std::to_string(i) + ".so";
            c.componentId = SampleId();
            c.componentId.words[3] = i;
            c.mdnmText = reinterpret_cast<unsigned char *>(image.data());
            EXPECT_TRUE(r + c);
        }
        EXPECT_TRUE(r.Write());
        return p;
    }
};

TEST_F(RepositoryBytes, HoldsTheMapsARepositoryLoads) {
    const std::string p = Written(40);
    GRepository repo;
    ASSERT_TRUE(repo.Init(GString(p.c_str()), false, true));
    GRepositoryBytes bytes;
    ASSERT_TRUE(bytes.Load(GString(p.c_str())));
    ASSERT_EQ(bytes.GetEntries(), repo.GetEntries());
    ASSERT_EQ(bytes.GetEntries(), 41u);
    for (unsigned long i = 0; i < bytes.GetEntries(); ++i) {
        GRepositoryEntry *e = repo[i];
        ASSERT_NE(e, nullptr);
        const unsigned char *map = bytes.GetEntry(i);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(Get32(Of(map, 4), 0), e->GetBufferSize()) << "entry " << i;
        EXPECT_EQ(Of(map, e->GetBufferSize()), Of(e->GetBuffer(), e->GetBufferSize()))
            << "entry " << i;
    }
    EXPECT_EQ(bytes.GetEntry(41), nullptr);

    // A second load drops the first; an empty repository holds nothing.
    GRepository empty;
    ASSERT_TRUE(empty.Init(GString(PathOf("empty.rep").c_str()), true, false));
    ASSERT_TRUE(empty.Write());
    ASSERT_TRUE(bytes.Load(GString(PathOf("empty.rep").c_str())));
    EXPECT_EQ(bytes.GetEntries(), 0u);
    EXPECT_EQ(bytes.GetEntry(0), nullptr);
}

// Every way a file fails to load: the same reason at the same offset as a repository's read-only
// load, and nothing kept.
TEST_F(RepositoryBytes, FailsWhereAndWhyARepositoryFails) {
    const Bytes good = ReadFile(Written(3));
    const size_t second = 16 + Get32(good, 16); // where the second entry starts
    struct Case {
        const char *name;
        Bytes file; // empty: no file at all
    };
    Bytes badTag = good, inHeader = good, pastEnd = good, moreEntries = good, shortEntry = good,
          noZero = good, badUsed = good;
    badTag[0] = 'X';
    Put32(inHeader, 12, 8);
    Put32(pastEnd, 12, uint32_t(good.size() + 1));
    Put32(moreEntries, 8, 9);
    Put32(shortEntry, second, 4);
    noZero[good.size() - 1] = 'x'; // the last text of the last entry
    Put32(badUsed, second, Get32(good, second) + 1);
    const Case cases[] = {
        {"Missing", {}},
        {"Empty", Bytes{}},
        {"Short", Bytes(good.begin(), good.begin() + 10)},
        {"BadTag", badTag},
        {"OffsetInHeader", inHeader},
        {"OffsetPastEnd", pastEnd},
        {"MoreEntriesThanFit", moreEntries},
        {"EntryBelowEight", shortEntry},
        {"TextWithoutZero", noZero},
        {"UsedSizeOff", badUsed},
        {"CutInAnEntry", Bytes(good.begin(), good.end() - 5)},
    };
    for (const Case &c : cases) {
        const std::string p = PathOf(std::string(c.name) + ".rep");
        if (std::string(c.name) != "Missing")
            WriteFile(p, c.file);
        GRepository repo;
        ASSERT_FALSE(repo.Init(GString(p.c_str()), false, true)) << c.name;
        GRepositoryBytes bytes;
        ASSERT_TRUE(bytes.Load(GString(Written(1).c_str()))); // something to drop
        EXPECT_FALSE(bytes.Load(GString(p.c_str()))) << c.name;
        EXPECT_STREQ(bytes.GetLoadFlaw().reason, repo.GetLoadFlaw().reason) << c.name;
        EXPECT_EQ(bytes.GetLoadFlaw().offset, repo.GetLoadFlaw().offset) << c.name;
        EXPECT_EQ(bytes.GetEntries(), 0u) << c.name;
    }

    fs::create_directory(dir / "folder.rep");
    GRepository repo;
    ASSERT_FALSE(repo.Init(GString(PathOf("folder.rep").c_str()), false, true));
    GRepositoryBytes bytes;
    EXPECT_FALSE(bytes.Load(GString(PathOf("folder.rep").c_str())));
    EXPECT_STREQ(bytes.GetLoadFlaw().reason, repo.GetLoadFlaw().reason);
    EXPECT_STREQ(bytes.GetLoadFlaw().reason, kFlawNotRegular);
}

} // namespace
