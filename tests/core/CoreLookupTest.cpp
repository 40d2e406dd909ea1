//===- tests/core/CoreLookupTest.cpp - Which repository lookup a component load goes through -===//
// A repository of exactly the base class is asked in place; one of a derived class keeps its
// own operator=, which the core must still call with a filled-in probe.
//===----------------------------------------------------------------------===//
#include "tests/support/CoreFixture.h"

#include "tests/test_addons/TestHello.h"

namespace {

class CountingRepository : public GRepository {
public:
    bool operator=(GRepositoryEntry &e) override {
        ++lookups;
        if (refuse)
            return false;
        return GRepository::operator=(e);
    }
    using GRepository::operator=;
    int lookups = 0;
    bool refuse = false;
};

// The core's own root stays loaded (IsRootLoaded), but lookups go to repo.
class RedirectingCore : public GCoreSystem {
public:
    using GCoreSystem::GCoreSystem;
    GRepository *CurrentRepository() override { return &repo; }
    CountingRepository repo;
};

// Runs each test with a core of the test's own class.
class CoreLookup : public CoreFixture {
protected:
    template <class Core> Core *StartCoreOf() {
        static unsigned char arg0[] = "kiv";
        static unsigned char *argv[] = {arg0, nullptr};
        auto *made = new Core(1, argv);
        core = made;
        gCore = core;
        return made;
    }
};

TEST_F(CoreLookup, ADerivedRepositoryIsAskedThroughItsOwnLookup) {
    MakeRepository({{CLSID_TestHello, Addon("addon_good")}});
    auto *redirecting = StartCoreOf<RedirectingCore>();
    ASSERT_TRUE(core->IsRootLoaded());
    ASSERT_TRUE(redirecting->repo.Init(GString("kiv.rep"), false, true));

    GBaseInterface *out = nullptr;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(core->LoadComponent(CLSID_TestHello, nullptr, IID_TestHello, &out));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(redirecting->repo.lookups, 1);
    EXPECT_EQ(static_cast<gciTestHello *>(out)->Hello(), 42);
    out->Release();

    // Listed, but this repository says no: its answer is the one that counts.
    redirecting->repo.refuse = true;
    out = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(core->LoadComponent(CLSID_TestHello, nullptr, IID_TestHello, &out));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "GCore::LoadRegisteredComponent: GComponent not found in GRepository.\n"
              "GCore::LoadFactory - LoadRegisteredComponent failed.\n"
              "GCore::LoadComponent - LoadFactory failed.\n");
    EXPECT_EQ(redirecting->repo.lookups, 2);
}

// The base class answers in place: the first of two matching entries, as a probe would find.
TEST_F(CoreLookup, TheFirstOfTwoMatchingEntriesIsLoaded) {
    MakeRepository({{CLSID_TestHello, Addon("addon_good")}});
    {
        // A second entry for the same class, after the first: a registration with another
        // image path would replace the first, so it is appended as a different kind and then
        // given kind 1 in its map.
        GRepository repo;
        ASSERT_TRUE(repo.Init(GString("kiv.rep"), false, false));
        reGComponent later;
        later.componentId = CLSID_TestHello;
        later.mime = "x";
        later.mdnmText =
            reinterpret_cast<unsigned char *>(const_cast<char *>("/nowhere/missing.so"));
        ASSERT_TRUE(repo + later);
        GRepositoryEntry *stored = repo[1];
        ASSERT_NE(stored, nullptr);
        reGComponent edit;
        edit = *stored;
        edit.mime = "";
        edit.Reset();
        *stored = edit;
    }
    StartCore();
    GBaseInterface *out = nullptr;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(core->LoadComponent(CLSID_TestHello, nullptr, IID_TestHello, &out));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the missing image was not tried";
    out->Release();
}

// Registrations made after the first lookups are seen by the next load, whether they add the
// class, point it at another image, or take it out again.
TEST_F(CoreLookup, LateRegistrationsAreFound) {
    MakeRepository({});
    StartCore();
    const std::string notFound =
        "GCore::LoadRegisteredComponent: GComponent not found in GRepository.\n"
        "GCore::LoadFactory - LoadRegisteredComponent failed.\n"
        "GCore::LoadComponent - LoadFactory failed.\n";
    auto load = [this](std::string &said) {
        GBaseInterface *out = nullptr;
        testing::internal::CaptureStdout();
        bool ok = core->LoadComponent(CLSID_TestHello, nullptr, IID_TestHello, &out);
        said = testing::internal::GetCapturedStdout();
        long answer = ok ? static_cast<gciTestHello *>(out)->Hello() : -1;
        if (ok)
            out->Release();
        return answer;
    };
    auto registerAs = [this](const GId &id, const std::string &image, bool reg) {
        reGComponent entry;
        entry.componentId = id;
        entry.mdnmText = reinterpret_cast<unsigned char *>(const_cast<char *>(image.c_str()));
        return core->RegisterComponent(entry, reg);
    };
    std::string said;
    EXPECT_EQ(load(said), -1);
    EXPECT_EQ(said, notFound);
    EXPECT_EQ(load(said), -1) << "asked twice";
    EXPECT_EQ(said, notFound);

    ASSERT_TRUE(registerAs(CLSID_TestHello, Addon("addon_refuse_class"), true));
    EXPECT_EQ(load(said), -1);
    EXPECT_EQ(said, "GCore::LoadFactory: GetClassObject failure.\n"
                    "GCore::LoadComponent - LoadFactory failed.\n")
        << "found, and its image asked";

    // Others around it, enough to grow the index more than once.
    for (uint32_t i = 0; i < 500; ++i)
        ASSERT_TRUE(registerAs(GId{{i, 1, 2, 3}}, "/nowhere/other.so", true));
    ASSERT_TRUE(registerAs(CLSID_TestHello, Addon("addon_good"), true)); // replaces it
    EXPECT_EQ(load(said), 42);
    EXPECT_EQ(said, "");
    EXPECT_EQ(load(said), 42);
    EXPECT_EQ(core->CurrentRepository()->GetEntries(), 501u);

    // Pointed at an image that refuses the class once the answer was known: asked again.
    ASSERT_TRUE(registerAs(CLSID_TestHello, Addon("addon_refuse_class"), true));
    EXPECT_EQ(load(said), -1);
    EXPECT_EQ(said, "GCore::LoadFactory: GetClassObject failure.\n"
                    "GCore::LoadComponent - LoadFactory failed.\n");
    ASSERT_TRUE(registerAs(CLSID_TestHello, Addon("addon_good"), true));
    EXPECT_EQ(load(said), 42);

    ASSERT_TRUE(registerAs(CLSID_TestHello, Addon("addon_good"), false));
    EXPECT_EQ(load(said), -1);
    EXPECT_EQ(said, notFound) << "unregistered";
}

// A core of a derived class keeps every step of the road: its own LoadRegisteredComponent is
// called on each load, the second and later ones too.
class CountingCore : public GCoreSystem {
public:
    using GCoreSystem::GCoreSystem;
    bool LoadRegisteredComponent(const GId &clsid, GComponent &component) override {
        ++asked;
        return GCoreSystem::LoadRegisteredComponent(clsid, component);
    }
    int asked = 0;
};

TEST_F(CoreLookup, ADerivedCoreIsAskedOnEveryLoad) {
    MakeRepository({{CLSID_TestHello, Addon("addon_good")}});
    auto *counting = StartCoreOf<CountingCore>();
    for (int i = 1; i <= 3; ++i) {
        GBaseInterface *out = nullptr;
        ASSERT_TRUE(core->LoadComponent(CLSID_TestHello, nullptr, IID_TestHello, &out));
        out->Release();
        EXPECT_EQ(counting->asked, i);
    }
}

// Loads answered without the road's middle steps still make the repository's comparisons:
// after other lookups moved the stored entries' cursors, a load leaves every one of them where
// the same lookups through a probe leave them in a copy of the repository.
TEST_F(CoreLookup, LoadsMoveTheCursorsAProbeMoves) {
    const GId other = {{9, 9, 9, 9}};
    MakeRepository({{other, "/nowhere/a.so"},
                    {CLSID_TestHello, Addon("addon_good")},
                    {GId{{8, 8, 8, 8}}, "/nowhere/b.so"}});
    StartCore();
    GRepository copy;
    ASSERT_TRUE(copy.Init(GString("kiv.rep"), false, true));
    GRepository *root = core->CurrentRepository();
    auto lookUp = [&](GRepository &r) {
        reGComponent probe;
        probe.componentId = CLSID_TestHello;
        return r = probe;
    };
    auto load = [&] {
        GBaseInterface *out = nullptr;
        if (!core->LoadComponent(CLSID_TestHello, nullptr, IID_TestHello, &out))
            return false;
        out->Release();
        return true;
    };
    // A plain lookup that finds nothing compares every entry and leaves each cursor on TYPE.
    auto disturb = [](GRepository &r) {
        GRepositoryEntry plain(0, "y", "");
        return r == plain;
    };
    ASSERT_TRUE(load());
    ASSERT_TRUE(load());
    ASSERT_FALSE(disturb(*root));
    ASSERT_TRUE(load());
    ASSERT_TRUE(lookUp(copy));
    ASSERT_TRUE(lookUp(copy));
    ASSERT_FALSE(disturb(copy));
    ASSERT_TRUE(lookUp(copy));
    ASSERT_EQ(root->GetEntries(), copy.GetEntries());
    for (unsigned long i = 0; i < copy.GetEntries(); ++i)
        EXPECT_EQ((*root)[i]->GetIdCursor(), copy[i]->GetIdCursor()) << i;
    EXPECT_NE(copy[1]->GetIdCursor(), 0u) << "the entry found has its cursor on COMP";
}

} // namespace

namespace {

// Many classes asked in turn and at random keep their own answers: each is remembered apart,
// and a change of the repository reaches every one of them.
TEST_F(CoreLookup, ManyClassesAskedInTurnKeepTheirOwnAnswers) {
    MakeRepository({});
    StartCore();
    const std::string refused = "GCore::LoadFactory: GetClassObject failure.\n"
                                "GCore::LoadComponent - LoadFactory failed.\n";
    const std::string notFound =
        "GCore::LoadRegisteredComponent: GComponent not found in GRepository.\n"
        "GCore::LoadFactory - LoadRegisteredComponent failed.\n"
        "GCore::LoadComponent - LoadFactory failed.\n";
    auto registerAs = [this](const GId &id, const std::string &image, bool reg) {
        reGComponent entry;
        entry.componentId = id;
        entry.mdnmText = reinterpret_cast<unsigned char *>(const_cast<char *>(image.c_str()));
        return core->RegisterComponent(entry, reg);
    };
    // 300 classes the good image does not make, then the one it makes.
    std::vector<GId> ids;
    for (uint32_t i = 0; i < 300; ++i) {
        ids.push_back(GId{{0x7e570000u + i, 9, 9, 9}});
        ASSERT_TRUE(registerAs(ids.back(), Addon("addon_good"), true));
    }
    ASSERT_TRUE(registerAs(CLSID_TestHello, Addon("addon_good"), true));
    auto load = [this](const GId &id, std::string &said) {
        GBaseInterface *out = nullptr;
        testing::internal::CaptureStdout();
        bool ok = core->LoadComponent(id, nullptr, IID_TestHello, &out);
        said = testing::internal::GetCapturedStdout();
        long answer = ok ? static_cast<gciTestHello *>(out)->Hello() : -1;
        if (ok)
            out->Release();
        return answer;
    };
    auto round = [&](const std::string &otherSaid, const char *what) {
        uint64_t x = 0x9e3779b97f4a7c15ull;
        for (int k = 0; k < 3 * 301; ++k) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            size_t pick = k < 301 ? size_t(k) : size_t(x % 301); // in turn, then at random
            std::string said;
            if (pick == 300) {
                ASSERT_EQ(load(CLSID_TestHello, said), 42) << what;
                ASSERT_EQ(said, "") << what;
            } else {
                ASSERT_EQ(load(ids[pick], said), -1) << what;
                ASSERT_EQ(said, otherSaid) << what << ", class " << pick;
            }
        }
    };
    round(refused, "listed, refused by the image");
    for (const GId &id : ids)
        ASSERT_TRUE(registerAs(id, "", false));
    round(notFound, "taken out");
}

} // namespace
