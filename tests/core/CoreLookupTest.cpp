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

using CoreLookup = CoreFixture;

TEST_F(CoreLookup, ADerivedRepositoryIsAskedThroughItsOwnLookup) {
    MakeRepository({{CLSID_TestHello, Addon("addon_good")}});
    static unsigned char arg0[] = "kiv";
    static unsigned char *argv[] = {arg0, nullptr};
    auto *redirecting = new RedirectingCore(1, argv);
    core = redirecting;
    gCore = core;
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
        later.mdnmText = (unsigned char *)"/nowhere/missing.so";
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

} // namespace
