//===- tests/core/CoreLoadingTest.cpp - From class id to interface, and every failure ---===//
#include "tests/support/CoreFixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/core/ComponentImages.h"
#include "kiv/core/GComponent.h"
#include "tests/test_addons/TestHello.h"

namespace {

using CoreLoading = CoreFixture;

// Follows a class id through the repository, the add-on image and its factory to an interface, and
// checks what is printed, returned and released when a step fails. The CoreLoading tests write a
// repository first and then start the core over it; the Component tests use GComponent without a
// core. CallCount reads counters that the add-ons export, which shows entry calls, factory
// releases and living objects from the add-on's side. The component lists and these counters
// outlast a single test, so several checks compare with a value taken beforehand.
int CallCount(const std::string &image, const char *counter) {
    GComponent c; // the image is listed already, so this only looks it up
    // -1 is no possible count, so a failed lookup makes the caller's comparison fail and does not
    // pass for zero.
    if (!c.LoadComponent(reinterpret_cast<const unsigned char *>(image.c_str())))
        return -1;
    void *f = nullptr;
    if (!c.GetProcAddress(reinterpret_cast<const unsigned char *>(counter), &f))
        return -1;
    return reinterpret_cast<TestCountFunc>(f)();
}

TEST_F(CoreLoading, WithoutRootOneLineAndOutUntouched) {
    StartCore();
    // An address that is compared and never followed. Finding it unchanged shows that the failing
    // call did not even set out to null.
    GBaseInterface *sentinel = reinterpret_cast<GBaseInterface *>(0x1234);
    GBaseInterface *out = sentinel;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(core->LoadComponent(CLSID_TestHello, nullptr, IID_TestHello, &out));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GCore::LoadComponent - No root found.\n");
    EXPECT_EQ(out, sentinel);
    GComponent c;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(core->LoadRegisteredComponent(CLSID_TestHello, c));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "GCore::LoadRegisteredComponent - Root not loaded.\n");
    reGComponent entry;
    EXPECT_FALSE(core->RegisterComponent(entry, true));
    EXPECT_FALSE(core->RegisterComponent(GString(Addon("addon_good").c_str()), true));
}

TEST_F(CoreLoading, EveryFailureWritesItsLinesInnermostFirst) {
    const GId other = {{9, 9, 9, 9}};
    struct Case {
        const char *what;
        std::string image;
        GId asked;
        std::string lines;
    };
    // Each step adds its line after the step it called has failed, so the text reads from the
    // inside out. A failure in LoadFactory itself, such as a refused class, leaves out lf and
    // gives its own line and then lc.
    const std::string lf = "GCore::LoadFactory - LoadRegisteredComponent failed.\n";
    const std::string lc = "GCore::LoadComponent - LoadFactory failed.\n";
    // A missing image fails deepest and gives four lines, a class that is not listed three, a
    // refused class two. Once the factory has been handed over, a failing create prints nothing.
    const Case cases[] = {
        {"class not listed", Addon("addon_good"), other,
         "GCore::LoadRegisteredComponent: GComponent not found in GRepository.\n" + lf + lc},
        {"image missing", (dir / "missing.so").string(), CLSID_TestHello,
         "GComponent::LoadComponent - Image could not be loaded!\n"
         "GCore::LoadRegisteredComponent: GComponent LoadComponent Failed.\n" +
             lf + lc},
        {"no entry point", Addon("addon_no_entry"), CLSID_TestHello,
         "GComponent::LoadComponent - Could not find callable function!\n"
         "GCore::LoadRegisteredComponent: GComponent LoadComponent Failed.\n" +
             lf + lc},
        {"no class object", Addon("addon_no_class_object"), CLSID_TestHello,
         "GCore::LoadFactory - GetProcAddress Misfire!.\n" + lc},
        {"class refused", Addon("addon_refuse_class"), CLSID_TestHello,
         "GCore::LoadFactory: GetClassObject failure.\n" + lc},
        {"create fails", Addon("addon_fail_create"), CLSID_TestHello, ""},
        // Yes with nothing behind it is the failure of the step that said it.
        {"null factory", Addon("addon_null_factory"), CLSID_TestHello,
         "GCore::LoadFactory: GetClassObject failure.\n" + lc},
        {"null object", Addon("addon_null_object"), CLSID_TestHello, ""},
    };
    for (const Case &c : cases) {
        // Each round makes a new repository file and then starts a new core over it, so the entry
        // of the round before cannot answer. The file name is relative to the working directory.
        std::filesystem::remove("kiv.rep");
        MakeRepository({{CLSID_TestHello, c.image}});
        delete core;
        StartCore();
        ASSERT_TRUE(core->IsRootLoaded()) << c.what;
        GBaseInterface *out = nullptr;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(core->LoadComponent(c.asked, nullptr, IID_TestHello, &out)) << c.what;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.lines) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
        if (std::string(c.what) == "image missing") {
            EXPECT_NE(err.find(c.image), std::string::npos) << "the loader's reason names the path";
        }
    }
    // Read after the loop, when the core that made this call is gone. The counter lives in the
    // add-on, so the check relies on the image staying loaded.
    EXPECT_GE(CallCount(Addon("addon_fail_create"), "KivTestFactoryReleases"), 1)
        << "a failed CreateInstance still releases the factory";
    EXPECT_EQ(CallCount(Addon("addon_null_object"), "KivTestFactoryReleases"), 1)
        << "a yes without an object still releases the factory, once";
}

// Whatever the factory's Release answers, the core gives back exactly the one reference it
// got and keeps the object it was handed.
TEST_F(CoreLoading, OddReleaseIsTheFactorysOwnBusiness) {
    const std::string image = Addon("addon_odd_release");
    MakeRepository({{CLSID_TestHello, image}});
    StartCore();
    GBaseInterface *out = nullptr;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(core->LoadComponent(CLSID_TestHello, nullptr, IID_TestHello, &out));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(static_cast<gciTestHello *>(out)->Hello(), 7);
    EXPECT_EQ(CallCount(image, "KivTestFactoryReleases"), 1);
    EXPECT_EQ(out->Release(), 0u);
    EXPECT_EQ(CallCount(image, "KivTestObjectsAlive"), 0);
}

// An add-on may call the core with null result pointers: a plain no, nothing loaded into them.
TEST_F(CoreLoading, NullResultPointersFromACallerFail) {
    MakeRepository({{CLSID_TestHello, Addon("addon_good")}});
    StartCore();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(core->LoadComponent(CLSID_TestHello, nullptr, IID_TestHello, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    // The same null pointer gets a line here, while LoadComponent above refuses it in silence.
    EXPECT_FALSE(core->LoadFactory(CLSID_TestHello, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "GCore::LoadFactory: GetClassObject failure.\n");
}

TEST_F(CoreLoading, LoadsOnceAndHandsOutOneReference) {
    const std::string image = Addon("addon_good");
    MakeRepository({{CLSID_TestHello, image}});
    StartCore();
    // The list outlives a test: addon_good may be in it already, so the size may grow by one or
    // not at all.
    const unsigned long listed = GComponentList.Size();
    GBaseInterface *out = nullptr;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(core->LoadComponent(CLSID_TestHello, nullptr, IID_TestHello, &out));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(static_cast<gciTestHello *>(out)->Hello(), 42);
    // Baselines, because the add-on counts over the whole process and other tests load the same
    // image.
    int entries = CallCount(image, "KivTestEntryCalls");
    int releases = CallCount(image, "KivTestFactoryReleases");
    EXPECT_EQ(CallCount(image, "KivTestObjectsAlive"), 1);

    GBaseInterface *second = nullptr;
    // The second load gets a factory again without going through the image's entry point. That
    // factory is given back too, hence exactly one more release.
    ASSERT_TRUE(core->LoadComponent(CLSID_TestHello, nullptr, IID_TestHello, &second));
    EXPECT_EQ(CallCount(image, "KivTestEntryCalls"), entries) << "no second entry call";
    EXPECT_EQ(CallCount(image, "KivTestFactoryReleases"), releases + 1);
    EXPECT_LE(GComponentList.Size(), listed + 1) << "one entry for the image";
    EXPECT_EQ(GComponentList.Size(), GComponentNamesList.Size());
    unsigned long pos = 0;
    EXPECT_TRUE(GComponentNamesList.Search(GString(image.c_str()), pos));

    // Both releases come to zero, so the two loads made separate objects, each with one reference
    // held by the caller.
    EXPECT_EQ(out->Release(), 0u) << "the caller held the only reference";
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(CallCount(image, "KivTestObjectsAlive"), 0);
}

TEST_F(CoreLoading, OnlyRootComponentEntriesMatch) {
    MakeRepository({{CLSID_TestHello, Addon("addon_good")}});
    {
        // An entry with a path is not a component of the root, whatever its class id.
        GRepository repo;
        // The inner block ends the life of repo before StartCore runs, so the core opens a
        // repository that already holds both entries.
        ASSERT_TRUE(repo.Init(GString("kiv.rep"), false, false));
        reGComponent odd;
        odd.componentId = GId{{7, 7, 7, 7}};
        odd.path = "/elsewhere";
        odd.mdnmText = reinterpret_cast<unsigned char *>(const_cast<char *>("odd.so"));
        ASSERT_TRUE(repo + odd);
    }
    StartCore();
    GBaseInterface *out = nullptr;
    ASSERT_TRUE(core->LoadComponent(CLSID_TestHello, nullptr, IID_TestHello, &out));
    out->Release();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(core->LoadComponent(GId{{7, 7, 7, 7}}, nullptr, IID_TestHello, &out));
    // rfind with position 0 tests for a prefix, so the lines that LoadFactory and LoadComponent
    // add afterwards are left out of the comparison.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(
                  "GCore::LoadRegisteredComponent: GComponent not found in GRepository.\n", 0),
              0u);
}

TEST_F(CoreLoading, RegisterThroughTheAddonAndLoad) {
    // An empty repository still gives the core a root, which registration needs: without one it
    // fails, as the first test shows.
    MakeRepository({});
    StartCore();
    const std::string image = Addon("addon_good");
    ASSERT_TRUE(core->RegisterComponent(GString(image.c_str()), true));
    GRepository *root = core->CurrentRepository();
    ASSERT_EQ(root->GetEntries(), 1u);
    reGComponent stored;
    stored = *(*root)[0];
    EXPECT_EQ(stored.componentId, CLSID_TestHello);
    EXPECT_STREQ(reinterpret_cast<char *>(stored.mdnmText), image.c_str());
    GBaseInterface *out = nullptr;
    ASSERT_TRUE(core->LoadComponent(CLSID_TestHello, nullptr, IID_TestHello, &out));
    out->Release();
    EXPECT_TRUE(core->RegisterComponent(GString(image.c_str()), false));
    EXPECT_EQ(root->GetEntries(), 0u);
    EXPECT_FALSE(core->RegisterComponent(GString(Addon("addon_no_entry").c_str()), true))
        << "an image that will not load registers nothing";
}

TEST_F(CoreLoading, SpellingsOfOneFileLoadSeparately) {
    // A new file is a separate image to the loader, so its entry counter starts at zero whatever
    // other tests did with addon_good.
    std::filesystem::copy_file(Addon("addon_good"), dir / "copy.so");
    const std::string relative = "./copy.so", absolute = (dir / "copy.so").string();
    GComponent a, b, c;
    const unsigned long listed = GComponentList.Size();
    ASSERT_TRUE(a.LoadComponent(reinterpret_cast<const unsigned char *>(relative.c_str())));
    ASSERT_TRUE(b.LoadComponent(reinterpret_cast<const unsigned char *>(absolute.c_str())));
    ASSERT_TRUE(c.LoadComponent(reinterpret_cast<const unsigned char *>(relative.c_str())));
    // Three loads make two new entries: c repeats the spelling of a and is found by name. Both
    // names lead to one file, which the loader keeps as one image, so its counter has seen both
    // entry calls and reads 2.
    EXPECT_EQ(GComponentList.Size(), listed + 2);
    EXPECT_EQ(GComponentNamesList.Size(), GComponentList.Size());
    EXPECT_EQ(CallCount(relative, "KivTestEntryCalls"), 2) << "one entry call per spelling";
}

TEST(Component, FileNameAndFreeing) {
    // The image's path is as long as the build folder's: the buffer is sized from it, with
    // room for the byte that must stay untouched.
    const std::string image = std::string(KIV_TEST_ADDON_DIR) + "/addon_good.so";
    std::vector<unsigned char> buf(image.size() + 16);
    unsigned char *p = buf.data();
    GComponent c;
    // Not zero, so that the check below proves that the failing call wrote it.
    unsigned long needed = 77;
    EXPECT_FALSE(c.GetFileName(p, buf.size(), needed)) << "no name before a load";
    EXPECT_EQ(needed, 0u);
    GComponent never;
    c = never; // copies no name
    EXPECT_FALSE(c.GetFileName(p, buf.size(), needed));

    ASSERT_TRUE(c.LoadComponent(reinterpret_cast<const unsigned char *>(image.c_str())));
    std::fill(buf.begin(), buf.end(), '#');
    // For a path of 30 bytes a size of 30 is enough and 29 fails, though needed then still tells
    // 30. The name gets no zero byte, so a caller has to work with its length.
    EXPECT_TRUE(c.GetFileName(p, image.size(), needed)) << "a name of exactly size bytes fits";
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p), image.size()), image);
    EXPECT_EQ(buf[image.size()], '#') << "no terminator is written";
    EXPECT_FALSE(c.GetFileName(p, image.size() - 1, needed));
    EXPECT_EQ(needed, image.size());

    GComponent copy;
    copy = c;
    EXPECT_TRUE(copy.GetFileName(p, buf.size(), needed));
    void *sym = nullptr;
    EXPECT_TRUE(copy.GetProcAddress(reinterpret_cast<const unsigned char *>("WCEntryPoint"), &sym));
    EXPECT_TRUE(c.FreeComponent());
    // A marker, since a failed lookup must leave the caller's pointer as it was and not set it to
    // null.
    sym = reinterpret_cast<void *>(0x1);
    EXPECT_FALSE(c.GetProcAddress(reinterpret_cast<const unsigned char *>("WCEntryPoint"), &sym));
    EXPECT_EQ(sym, reinterpret_cast<void *>(0x1));
}

TEST(Component, RefusedImageIsNotListed) {
    GComponent c;
    // The list is shared by the whole process, so the size is compared with the one before the
    // call, not with zero.
    const unsigned long listed = GComponentList.Size();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.LoadComponent(reinterpret_cast<const unsigned char *>("/nonexistent/x.so")));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "GComponent::LoadComponent - Image could not be loaded!\n");
    EXPECT_NE(err.find("/nonexistent/x.so"), std::string::npos);
    EXPECT_EQ(GComponentList.Size(), listed);
    void *sym = nullptr;
    EXPECT_FALSE(c.GetProcAddress(reinterpret_cast<const unsigned char *>("WCEntryPoint"), &sym));
}

} // namespace
