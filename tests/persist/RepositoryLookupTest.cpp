//===- tests/persist/RepositoryLookupTest.cpp - Lookups, children and loads of a repository -===//
// The repository answers lookups from an index and lists its children only when asked; these
// tests hold it to what a plain scan of every entry in stored order gives: the same entry
// found, the same cursors, the same children, the same file.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kiv/persist/GRepository.h"
#include "kiv/persist/reGComponent.h"
#include "tests/persist/PersistTestSupport.h"
#include "tests/support/AddressLimit.h"

using namespace persist_test;

namespace {

struct EntryPlan {
    uint32_t kind; // 0 plain, 1 or 2 component
    uint32_t id;   // last word of the class id
    const char *path;
    const char *image;
};

// The entry an EntryPlan describes, with its members written into its map.
std::unique_ptr<GRepositoryEntry> Make(const EntryPlan &s) {
    if (s.kind == 0) {
        auto e = std::make_unique<GRepositoryEntry>(0, s.path, "");
        e->Reset();
        return e;
    }
    auto c = std::make_unique<reGComponent>();
    c->componentId = SampleId();
    c->componentId.words[3] = s.id;
    c->path = s.path;
    c->mdnmText = reinterpret_cast<unsigned char *>(const_cast<char *>(s.image));
    c->Reset();
    if (s.kind == 2) {
        c->type = 2; // Reset made it 1; the kind goes into the map as a plain entry writes it
        c->GRepositoryEntry::Reset();
    }
    return c;
}

// A repository file holding these entries, written byte by byte.
Bytes FileOf(const std::vector<EntryPlan> &plans) {
    Bytes file = Hex("53 55 50 50 10 00 00 00 00 00 00 00 10 00 00 00");
    Put32(file, 8, uint32_t(plans.size()));
    for (const EntryPlan &s : plans) {
        auto e = Make(s);
        Bytes map = Of(e->GetBuffer(), e->GetBufferSize());
        file.insert(file.end(), map.begin(), map.end());
    }
    return file;
}

// What a scan of every stored entry in order gives for probe: the position found (or -1), the
// probe's id cursor afterwards, and each stored copy's id cursor.
struct ScanResult {
    long found = -1;
    unsigned long probeCursor = 0;
    std::vector<unsigned long> cursors;
};

ScanResult Scan(const std::vector<EntryPlan> &plans, GRepositoryEntry &probe) {
    std::vector<std::unique_ptr<GRepositoryEntry>> stored;
    for (const EntryPlan &s : plans) {
        auto copy = std::make_unique<GRepositoryEntry>();
        *copy = *Make(s);
        stored.push_back(std::move(copy));
    }
    probe.Reset();
    ScanResult r;
    for (size_t i = 0; i < stored.size(); ++i)
        if (probe == *stored[i]) {
            r.found = long(i);
            break;
        }
    r.probeCursor = probe.GetIdCursor();
    for (auto &s : stored)
        r.cursors.push_back(s->GetIdCursor());
    return r;
}

class RepositoryLookup : public TempDirTest {
protected:
    void Load(GRepository &r, const std::vector<EntryPlan> &plans) {
        std::string p = PathOf("lookup.rep");
        WriteFile(p, FileOf(plans));
        ASSERT_TRUE(r.Init(GString(p.c_str()), false, true));
    }
};

// Stored entries of every kind, with two that share a class id and one that differs only in
// PATH, so a lookup by class id has more than one candidate.
const std::vector<EntryPlan> kMixed = {
    {0, 0, "", ""},      {1, 5, "", "/a.so"}, {2, 6, "", "/b.so"}, {1, 7, "/p", "/c.so"},
    {1, 7, "", "/d.so"}, {0, 0, "x", ""},     {1, 7, "", "/e.so"}, {1, 8, "", "/f.so"},
};

TEST_F(RepositoryLookup, ProbesFindWhatAScanFindsWithTheSameCursors) {
    struct Case {
        const char *what;
        EntryPlan probe;
        long expected; // position, or -1
    };
    const Case cases[] = {
        {"first of two equal ones", {1, 7, "", ""}, 4},
        {"the only one", {1, 5, "", ""}, 1},
        {"kind 2 is no kind 1", {1, 6, "", ""}, -1},
        {"with a path", {1, 7, "/p", ""}, 3},
        {"unknown class", {1, 99, "", ""}, -1},
        {"plain entry keys: no COMP", {0, 0, "x", ""}, 5},
        {"plain entry, unknown", {0, 0, "y", ""}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto reference = Make(c.probe);
        ScanResult scan = Scan(kMixed, *reference);
        ASSERT_EQ(scan.found, c.expected);

        GRepository r;
        Load(r, kMixed);
        auto probe = Make(c.probe);
        unsigned long mdnmBefore = 0;
        EXPECT_EQ(r == *probe, c.expected >= 0);
        EXPECT_EQ(probe->GetIdCursor(), scan.probeCursor) << "operator==";
        if (c.expected >= 0) {
            // The entry found is the one a scan stops at, and its cursor is where the
            // comparison left it.
            const auto at = static_cast<unsigned long>(c.expected);
            EXPECT_EQ(r[at]->GetIdCursor(), scan.cursors[at]);
        } else {
            EXPECT_EQ(r[kMixed.size() - 1]->GetIdCursor(), scan.cursors.back())
                << "a scan that finds nothing ends on the last entry";
        }
        auto filled = Make(c.probe);
        if (auto *comp = dynamic_cast<reGComponent *>(filled.get()))
            mdnmBefore = comp->mdnmText[0];
        EXPECT_EQ(r = *filled, c.expected >= 0);
        if (auto *comp = dynamic_cast<reGComponent *>(filled.get())) {
            if (c.expected >= 0)
                EXPECT_STREQ(reinterpret_cast<const char *>(comp->mdnmText),
                             kMixed[static_cast<size_t>(c.expected)].image);
            else
                EXPECT_EQ(comp->mdnmText[0], mdnmBefore) << "no match leaves the members";
        }
    }
}

TEST_F(RepositoryLookup, ComponentImageInPlaceMatchesTheProbePath) {
    for (uint32_t id : {5u, 6u, 7u, 8u, 99u}) {
        SCOPED_TRACE(id);
        GRepository probed, direct;
        Load(probed, kMixed);
        Load(direct, kMixed);
        reGComponent probe;
        probe.componentId = SampleId();
        probe.componentId.words[3] = id;
        bool found = probed = probe;
        GId clsid = probe.componentId;
        const unsigned char *image = direct.FindComponentImage(clsid);
        ASSERT_EQ(image != nullptr, found);
        if (found) {
            EXPECT_STREQ(reinterpret_cast<const char *>(image),
                         reinterpret_cast<const char *>(probe.mdnmText));
        }
        // Only the entries the index cannot rule out are compared; the one found (or, when
        // none is, the last) is, and its cursor agrees with the probe path.
        long m = long(kMixed.size()) - 1;
        for (unsigned long i = 0; found && i < kMixed.size(); ++i)
            if (kMixed[i].kind == 1 && !*kMixed[i].path && kMixed[i].id == id) {
                m = long(i);
                break;
            }
        const auto at = static_cast<unsigned long>(m);
        EXPECT_EQ(direct[at]->GetIdCursor(), probed[at]->GetIdCursor());
    }
    GRepository unloaded;
    EXPECT_EQ(unloaded.FindComponentImage(SampleId()), nullptr);
}

// Runs of lookups by class id, repeats and all, with plain-entry lookups between them that
// compare stored entries with another probe and so move their cursors elsewhere: each answer
// in place (a repeat comes from a memo) is what a probe finds, and at the end of each run every
// stored entry's cursor is where the probe path left it. Looking at a cursor hands the entry
// out, so each run is looked at once, at its end.
TEST_F(RepositoryLookup, RepeatedLookupsInPlaceMoveTheCursorsTheProbePathMoves) {
    // 0: a plain lookup of PATH "x" (found at 5, so entries 0 to 5 are compared); 1: one of
    // PATH "y" (found nowhere: every entry is compared).
    const std::vector<std::vector<uint32_t>> runs = {
        {5, 0, 5},    {99, 1, 99},     {7, 0, 7}, {8, 1, 8},
        {6, 1, 6, 6}, {5, 7, 8, 1, 5}, {5, 5, 5}, {99, 5, 1, 99, 5},
    };
    for (const auto &steps : runs) {
        SCOPED_TRACE(testing::PrintToString(steps));
        GRepository probed, direct;
        Load(probed, kMixed);
        Load(direct, kMixed);
        for (uint32_t step : steps) {
            if (step < 2) {
                const char *path = step == 0 ? "x" : "y";
                GRepositoryEntry a(0, path, ""), b(0, path, "");
                ASSERT_EQ(probed == a, step == 0);
                ASSERT_EQ(direct == b, step == 0);
                continue;
            }
            reGComponent probe;
            probe.componentId = SampleId();
            probe.componentId.words[3] = step;
            bool found = probed = probe;
            testing::internal::CaptureStdout();
            const unsigned char *image = direct.FindComponentImage(probe.componentId);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            ASSERT_EQ(image != nullptr, found);
            if (found) {
                EXPECT_STREQ(reinterpret_cast<const char *>(image),
                             reinterpret_cast<const char *>(probe.mdnmText));
            }
        }
        for (unsigned long m = 0; m < kMixed.size(); ++m)
            EXPECT_EQ(direct[m]->GetIdCursor(), probed[m]->GetIdCursor()) << m;
    }
}

// An answer given once is not given again after the repository changed: a replacement, a
// removal, a registration after the first lookup and a change through a handed-out pointer are
// all seen by the next lookup.
TEST_F(RepositoryLookup, AnswersInPlaceFollowEveryChange) {
    GRepository r;
    Load(r, kMixed);
    auto image = [&r](uint32_t id) {
        GId clsid = SampleId();
        clsid.words[3] = id;
        const unsigned char *text = r.FindComponentImage(clsid);
        return text ? std::string(reinterpret_cast<const char *>(text)) : std::string("(none)");
    };
    EXPECT_EQ(image(5), "/a.so");
    EXPECT_EQ(image(42), "(none)");

    auto replaced = Make({1, 5, "", "/a2.so"});
    ASSERT_TRUE(r + *replaced);
    EXPECT_EQ(image(5), "/a2.so") << "replaced";

    auto late = Make({1, 42, "", "/late.so"});
    ASSERT_TRUE(r + *late);
    EXPECT_EQ(image(42), "/late.so") << "registered after the first lookup";
    for (uint32_t id = 1000; id < 1300; ++id) { // enough to grow the index
        auto more = Make({1, id, "", "/many.so"});
        ASSERT_TRUE(r + *more);
    }
    EXPECT_EQ(image(1299), "/many.so");
    EXPECT_EQ(image(42), "/late.so");

    ASSERT_TRUE(r - *replaced);
    EXPECT_EQ(image(5), "(none)") << "removed";

    EXPECT_EQ(image(8), "/f.so");
    reGComponent edit;
    // After the removal the class-7 entry with "/e.so" is at 5, class 8 at 6.
    edit = *r[5];
    ASSERT_STREQ(reinterpret_cast<const char *>(edit.mdnmText), "/e.so");
    edit.componentId.words[3] = 8;
    edit.Reset();
    *r[5] = edit; // now an earlier class-8 entry than the one at 7, behind the index's back
    EXPECT_EQ(image(8), "/e.so") << "changed through a handed-out pointer";
    EXPECT_EQ(image(7), "/d.so");
}

TEST_F(RepositoryLookup, HandedOutEntriesChangedInPlaceAreStillFound) {
    GRepository r;
    Load(r, kMixed);
    reGComponent moved;
    moved = *r[7]; // class 8
    moved.componentId.words[3] = 42;
    moved.Reset();
    *r[7] = moved; // the stored entry now says class 42, behind the index's back
    reGComponent probe;
    probe.componentId = SampleId();
    probe.componentId.words[3] = 42;
    EXPECT_TRUE(r == probe);
    probe.componentId.words[3] = 8;
    EXPECT_FALSE(r == probe);
    EXPECT_NE(r.FindComponentImage(moved.componentId), nullptr);
}

TEST_F(RepositoryLookup, ChildrenBuiltLateAreThoseAnEagerListWouldHold) {
    GRepository r;
    Load(r, kMixed);
    // Changes before anyone asked: a removal, a replacement, an addition of each kind.
    auto removed = Make(kMixed[1]);
    ASSERT_TRUE(r - *removed);
    auto replaced = Make({1, 7, "", "/d2.so"});
    ASSERT_TRUE(r + *replaced);
    auto added = Make({2, 9, "", "/g.so"});
    ASSERT_TRUE(r + *added);
    auto plain = Make({0, 0, "z", ""});
    ASSERT_TRUE(r + *plain);

    Gtl::List<GRepositoryEntry *> *children = r.GetChildren();
    ASSERT_NE(children, nullptr);
    std::vector<GRepositoryEntry *> expected;
    for (unsigned long i = 0; i < r.GetEntries(); ++i)
        if (r[i]->type == 1 || r[i]->type == 2)
            expected.push_back(r[i]);
    ASSERT_EQ(children->Size(), expected.size());
    for (unsigned long i = 0; i < expected.size(); ++i)
        EXPECT_EQ((*children)[i], expected[i]) << i;
    EXPECT_EQ(r.GetChildren(), children) << "built once";

    // From here on the list follows every change.
    auto more = Make({1, 10, "", "/h.so"});
    ASSERT_TRUE(r + *more);
    EXPECT_EQ((*children)[children->Size() - 1], r[r.GetEntries() - 1]);
    GRepositoryEntry kindTwo(2, "", ""); // keys without COMP: the first kind-2 entry
    ASSERT_TRUE(r - kindTwo);
    for (unsigned long i = 0; i < children->Size(); ++i)
        EXPECT_NE((*children)[i]->type, 0u);
    EXPECT_EQ(children->Size(), expected.size()) << "one added, one removed";
}

// Operations in a random order, duplicates and all, against a plain list kept by the rules
// (replace the first equal entry, remove the first equal entry, else append): the same entry
// count after each step and the same file at the end.
TEST_F(RepositoryLookup, RegistrationsAndRemovalsKeepTheOrderOfAScan) {
    std::string p = PathOf("model.rep");
    GRepository r;
    ASSERT_TRUE(r.Init(GString(p.c_str()), true, false));
    std::vector<std::unique_ptr<GRepositoryEntry>> model;
    std::mt19937 random(11);
    const char *images[] = {"/one.so", "/two.so", "/three.so"};
    const char *paths[] = {"", "", "/sub"};
    for (int step = 0; step < 3000; ++step) {
        EntryPlan s{uint32_t(random() % 3), uint32_t(random() % 40), paths[random() % 3],
                    images[random() % 3]};
        auto e = Make(s);
        e->Reset(); // as the repository's operators do: a component's kind becomes 1
        bool add = random() % 3 != 0;
        if (random() % 50 == 0 && r.GetEntries() > 0)
            (void)r[random() % r.GetEntries()]; // handing out a pointer changes nothing
        long at = -1;
        for (size_t i = 0; i < model.size(); ++i)
            if (*e == *model[i]) {
                at = long(i);
                break;
            }
        if (add) {
            ASSERT_TRUE(r + *e);
            if (at >= 0) {
                *model[static_cast<size_t>(at)] = *e;
            } else {
                model.push_back(std::make_unique<GRepositoryEntry>());
                *model.back() = *e;
            }
        } else {
            ASSERT_EQ(r - *e, at >= 0) << step;
            if (at >= 0)
                model.erase(model.begin() + at);
        }
        ASSERT_EQ(r.GetEntries(), model.size()) << step;
    }
    ASSERT_TRUE(r.Write());
    Bytes expected = Hex("53 55 50 50 10 00 00 00 00 00 00 00 10 00 00 00");
    Put32(expected, 8, uint32_t(model.size()));
    for (auto &e : model) {
        Bytes map = Of(e->GetBuffer(), e->GetBufferSize());
        expected.insert(expected.end(), map.begin(), map.end());
    }
    EXPECT_EQ(ReadFile(p), expected);
}

TEST_F(RepositoryLookup, KeyListsSharedByEntriesChangeOnlyTheirOwn) {
    GRepositoryEntry a(0, "", ""), b(0, "", "");
    reGComponent c;
    ASSERT_EQ(c.GetSearchList().Size(), 4u);
    EXPECT_EQ(c.GetSearchList()[3], Id2Int("COMP"));
    ASSERT_TRUE(a.GetSearchList().Remove(1)); // PATH out of a's list only
    EXPECT_EQ(a.GetSearchList().Size(), 2u);
    EXPECT_EQ(a.GetSearchList()[1], Id2Int("MIME"));
    EXPECT_EQ(b.GetSearchList().Size(), 3u);
    EXPECT_EQ(b.GetSearchList()[1], Id2Int("PATH"));
    b.GetSearchList().Insert(Id2Int("FRNM")); // not COMP: b's list becomes its own
    EXPECT_EQ(b.GetSearchList()[3], Id2Int("FRNM"));
    reGComponent d;
    EXPECT_EQ(d.GetSearchList()[3], Id2Int("COMP")) << "the shared list is untouched";
    for (int i = 0; i < 40; ++i)
        b.GetSearchList().Insert(static_cast<unsigned long>(1000 + i));
    EXPECT_EQ(b.GetSearchList().Size(), 44u);
    EXPECT_EQ(b.GetSearchList()[43], 1039u);
    EXPECT_FALSE(b.GetSearchList().Remove(44));
}

// Bytes after the last entry the header counts are never read: a sound repository followed by
// 256 MB of zeros loads, and the process reads far less than the file holds.
TEST_F(RepositoryLookup, LoadsOnlyAsFarAsTheHeaderSays) {
    std::string p = PathOf("tail.rep");
    Bytes file = FileOf(kMixed);
    WriteFile(p, file);
    const off_t kTail = 256l << 20;
    ASSERT_EQ(truncate(p.c_str(), off_t(file.size()) + kTail), 0);
    auto readSoFar = [] {
        std::ifstream io("/proc/self/io");
        std::string key;
        long value = -1;
        while (io >> key >> value)
            if (key == "rchar:")
                return value;
        return -1l;
    };
    long before = readSoFar();
    if (before < 0)
        GTEST_SKIP() << "no /proc/self/io here";
    GRepository r;
    ASSERT_TRUE(r.Init(GString(p.c_str()), false, true));
    long read = readSoFar() - before;
    EXPECT_EQ(r.GetEntries(), kMixed.size());
    EXPECT_LT(read, 1l << 20) << "read " << read << " bytes of a " << (file.size() + kTail)
                              << "-byte file";
    reGComponent probe;
    probe.componentId = SampleId();
    probe.componentId.words[3] = 8;
    EXPECT_TRUE(r = probe);
    EXPECT_STREQ(reinterpret_cast<const char *>(probe.mdnmText), "/f.so");
}

// The loader reads the entry area through a window it reuses and grows: entries larger than it
// and entries cut by its edges come through whole, so a save writes the same file back.
TEST_F(RepositoryLookup, EntriesOfEverySizeSurviveTheReadWindow) {
    std::string p = PathOf("sizes.rep");
    Bytes file = Hex("53 55 50 50 10 00 00 00 00 00 00 00 10 00 00 00");
    uint32_t count = 0;
    std::mt19937 random(5);
    for (size_t big : {0ul, 300000ul, 0ul, 700000ul, 5ul, 262100ul}) {
        for (int small = 0; small < 900; ++small, ++count) {
            reGComponent c;
            c.componentId = SampleId();
            c.componentId.words[3] = count;
            std::string friendly(small == 0 ? big : random() % 300, 'f');
            c.frnmText = reinterpret_cast<unsigned char *>(const_cast<char *>(friendly.c_str()));
            c.mdnmText = reinterpret_cast<unsigned char *>(const_cast<char *>("/x.so"));
            c.Reset();
            Bytes map = Of(c.GetBuffer(), c.GetBufferSize());
            file.insert(file.end(), map.begin(), map.end());
        }
    }
    Put32(file, 8, count);
    WriteFile(p, file);
    {
        GRepository r;
        ASSERT_TRUE(r.Init(GString(p.c_str()), false, false));
        ASSERT_EQ(r.GetEntries(), count);
        reGComponent probe;
        probe.componentId = SampleId();
        probe.componentId.words[3] = 3 * 900; // the first after the 700,000-byte text
        ASSERT_TRUE(r = probe);
        EXPECT_EQ(std::strlen(reinterpret_cast<const char *>(probe.frnmText)), 700000u);
        ASSERT_TRUE(r.Write());
    }
    EXPECT_EQ(ReadFile(p), file);
}

TEST(GFlaw, TheResourceReasonsAreNoDamage) {
    GFlaw none, memory{kFlawNoMemory, 10}, read{kFlawReadFailed, 16},
        damage{"entry length below 8", 16};
    EXPECT_FALSE(none.IsResource());
    EXPECT_TRUE(memory.IsResource());
    EXPECT_TRUE(read.IsResource());
    EXPECT_FALSE(damage.IsResource());
    std::string sameText = kFlawNoMemory;
    GFlaw copy{sameText.c_str(), 0};
    EXPECT_FALSE(copy.IsResource()) << "told by the shared constant, not by a text";
}

// An entry larger than the memory the process may have: the load says memory ran out, with the
// bytes it could not load, and calls nothing damaged. Runs in a child under an address-space
// limit, which the sanitizers' own reservations would break.
TEST_F(RepositoryLookup, MemoryThatRunsOutIsReportedAsSuch) {
    KIV_SKIP_UNDER_SANITIZER();
    std::string p = PathOf("huge.rep");
    const uint32_t kLength = 1536u << 20; // 1.5 GB, a sparse file: no disk is used
    Bytes head = Hex("53 55 50 50 10 00 00 00 01 00 00 00 10 00 00 00 00 00 00 00");
    Put32(head, 16, kLength);
    WriteFile(p, head);
    ASSERT_EQ(truncate(p.c_str(), off_t(16) + kLength), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{512ul << 20, 512ul << 20};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(10);
        GRepository r;
        if (r.Init(GString(p.c_str()), false, true))
            _exit(11);
        const GFlaw &flaw = r.GetLoadFlaw();
        if (!flaw.IsResource() || flaw.reason != kFlawNoMemory)
            _exit(12);
        _exit(flaw.offset >= kLength ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11: loaded, 12: not a memory flaw, "
                                         "13: wrong byte count";
}

} // namespace
