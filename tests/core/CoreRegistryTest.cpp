//===- tests/core/CoreRegistryTest.cpp - The core's repositories ------------===//
#include "tests/support/CoreFixture.h"

namespace {

using CoreRegistry = CoreFixture;

// Without a repository file the core still has a current repository object, but that object is not
// in the active list: FindActivePath gives null for the same "/" that GetCWD reports. A non-null
// CurrentRepository therefore does not prove that a root is loaded; IsRootLoaded does.
TEST_F(CoreRegistry, MissingRootIsNeverCreated) {
    StartCore();
    EXPECT_FALSE(core->IsRootLoaded());
    EXPECT_FALSE(std::filesystem::exists("kiv.rep"));
    EXPECT_EQ(core->GetActiveRepositories()->Size(), 0u);
    EXPECT_NE(core->CurrentRepository(), nullptr) << "an unloaded repository object";
    EXPECT_STREQ(core->GetCWD().c_str(), "/");
    EXPECT_EQ(core->FindActivePath(GString("/")), nullptr);
    GStartupInfo info;
    EXPECT_TRUE(core->GetStartupInfo(info));
    EXPECT_FALSE(info.rootLoadedAtStart);
}

TEST_F(CoreRegistry, LoadedRootIsActiveUnderSlash) {
    MakeRepository({});
    StartCore();
    ASSERT_TRUE(core->IsRootLoaded());
    ASSERT_EQ(core->GetActiveRepositories()->Size(), 1u);
    EXPECT_STREQ((*core->GetActiveRepositories())[0]->path.c_str(), "/");
    EXPECT_EQ(core->FindActivePath(GString("/")), core->CurrentRepository());
    EXPECT_STREQ(core->GetCWD().c_str(), "/");
    GStartupInfo info;
    EXPECT_TRUE(core->GetStartupInfo(info));
    EXPECT_TRUE(info.rootLoadedAtStart);
    EXPECT_EQ(info.argc, 1u);
    EXPECT_STREQ(reinterpret_cast<char *>(info.argv[0]), "kiv");
    // Both calls return a pointer, and comparing the two shows that the argument-free form hands
    // out one lasting record, where the form above fills the caller's own.
    EXPECT_EQ(core->GetStartupInfo(), core->GetStartupInfo()) << "the core's own record";
}

TEST_F(CoreRegistry, PathsCompareExactly) {
    MakeRepository({});
    StartCore();
    GRepository *root = core->CurrentRepository();
    const char *misses[] = {"//", "/ ", "", "/x", " /"};
    for (const char *path : misses) {
        // 99 is a value that neither outcome produces, so the checks also prove that pos is
        // written on a miss. With one active repository a miss leaves 1 and the hit further down
        // leaves 0.
        unsigned long pos = 99;
        EXPECT_EQ(core->FindActivePathAndPos(GString(path), pos), nullptr) << '"' << path << '"';
        EXPECT_EQ(pos, 1u) << "pos ends at the list's size";
        EXPECT_FALSE(core->SetCWD(GString(path))) << '"' << path << '"';
        EXPECT_EQ(core->CurrentRepository(), root);
        EXPECT_STREQ(core->GetCWD().c_str(), "/");
        EXPECT_FALSE(core->DeactivateRepository(GString(path)));
    }
    EXPECT_TRUE(core->SetCWD(GString("/")));
    unsigned long pos = 99;
    EXPECT_EQ(core->FindActivePathAndPos(GString("/"), pos), root);
    EXPECT_EQ(pos, 0u);
}

// The two ways of removing the root differ in what they leave behind: unloading clears the working
// path to "", while deactivating "/" keeps the path although the current repository is null as
// well.
TEST_F(CoreRegistry, UnloadAndDeactivate) {
    MakeRepository({});
    StartCore();
    EXPECT_TRUE(core->UnloadRootRepository());
    EXPECT_EQ(core->GetActiveRepositories()->Size(), 0u);
    EXPECT_EQ(core->CurrentRepository(), nullptr);
    EXPECT_STREQ(core->GetCWD().c_str(), "");
    EXPECT_FALSE(core->IsRootLoaded());
    EXPECT_TRUE(core->UnloadRootRepository()) << "again: still unloaded";

    // The root has to be loaded again here, because the unload above emptied the active list and
    // DeactivateRepository would find nothing under "/" to take out.
    EXPECT_TRUE(core->LoadRootRepository(GString("kiv.rep"), false));
    EXPECT_TRUE(core->DeactivateRepository(GString("/")));
    EXPECT_EQ(core->CurrentRepository(), nullptr);
    EXPECT_STREQ(core->GetCWD().c_str(), "/");
    EXPECT_FALSE(core->IsRootLoaded());
    EXPECT_FALSE(core->DeactivateRepository(GString("/"))) << "nothing left under /";
}

TEST_F(CoreRegistry, LoadRootWithCreateMakesTheFile) {
    StartCore();
    ASSERT_FALSE(core->IsRootLoaded());
    EXPECT_TRUE(core->LoadRootRepository(GString("fresh.rep"), true));
    EXPECT_TRUE(std::filesystem::exists("fresh.rep"));
    EXPECT_EQ(core->GetActiveRepositories()->Size(), 1u);
    // Creation is not asked for this time, as the file exists from the first load. The size
    // staying at 1 shows that the second load replaces the entry under "/" and does not add
    // another.
    EXPECT_TRUE(core->LoadRootRepository(GString("fresh.rep"), false)) << "reload unloads first";
    EXPECT_EQ(core->GetActiveRepositories()->Size(), 1u);
}

TEST_F(CoreRegistry, InertOperationsKeepTheirPlaces) {
    MakeRepository({});
    StartCore();
    EXPECT_FALSE(core->ActivateRepository(GString("/other"), true));
    EXPECT_EQ(core->GetActiveRepositories()->Size(), 1u);
    // A refused find type must not be stored, so the value read back is still 0.
    EXPECT_FALSE(core->SetFindType(GCore::eFindType(3)));
    EXPECT_EQ(core->GetFindType(), 0);
    EXPECT_FALSE(core->FindPath());
    core->PushCWD();
    core->PopCWD();
    core->PushFindType();
    core->PopFindType();
    EXPECT_STREQ(core->GetCWD().c_str(), "/");
}

TEST_F(CoreRegistry, RootIsNotWrittenAtTheEnd) {
    MakeRepository({});
    StartCore();
    std::filesystem::remove("kiv.rep"); // a write at the end would bring it back
    // The core is deleted inside the test so that its destructor has run before the file is looked
    // for. Clearing the fixture's pointer keeps it from naming a destroyed object.
    delete core;
    core = nullptr;
    EXPECT_FALSE(std::filesystem::exists("kiv.rep"));
}

} // namespace
