//===- tests/sdk/ExampleAddonTest.cpp - The out-of-tree example, registered and loaded ---===//
// Run by example_addon.sh, which builds the example against an installed SDK and passes its
// image in KIV_EXAMPLE_ADDON.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "../../examples/hello-addon/HelloGreeter.h"
#include "kiv/core/GCoreSystem.h"
#include "kiv/persist/GRepository.h"
#include "kiv/persist/reGComponent.h"

namespace {

// Takes one add-on image through registration, loading, a call and removal inside a real core. A
// repository file is first made in a directory of the process's own, and that directory becomes
// the current one because the file name is relative. The core is built only after that file
// exists. The steps then depend on each other: the class can be loaded once its entry is
// registered, and the entry is taken back before the core goes.
TEST(ExampleAddon, RegistersItselfAndLoads) {
    const char *image = std::getenv("KIV_EXAMPLE_ADDON");
    ASSERT_NE(image, nullptr) << "run through example_addon.sh";
    auto dir = std::filesystem::temp_directory_path() / ("kiv-sdk-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    {
        // The inner scope closes this repository object before the core is constructed.
        GRepository fresh;
        ASSERT_TRUE(fresh.Init(GString("kiv.rep"), true, false));
    }
    // Static storage keeps the argument text and the null-ended array valid for as long as the
    // core might look at them.
    static unsigned char arg0[] = "sdk";
    static unsigned char *argv[] = {arg0, nullptr};
    GCoreSystem *core = new GCoreSystem(1, argv);
    gCore = core;
    ASSERT_TRUE(core->IsRootLoaded());

    EXPECT_TRUE(core->RegisterComponent(GString(image), true));
    ASSERT_EQ(core->CurrentRepository()->GetEntries(), 1u) << "the add-on registered its class";
    reGComponent entry;
    entry = *(*core->CurrentRepository())[0];
    EXPECT_EQ(entry.componentId, CLSID_HelloGreeter);
    EXPECT_STREQ(reinterpret_cast<char *>(entry.frnmText), "Hello greeter");
    EXPECT_STREQ(reinterpret_cast<char *>(entry.vridText), "1.0");
    EXPECT_EQ(reinterpret_cast<char *>(entry.mdnmText),
              std::filesystem::absolute(image).lexically_normal().string());

    GBaseInterface *iface = nullptr;
    ASSERT_TRUE(core->LoadComponent(CLSID_HelloGreeter, nullptr, IID_HelloGreeter, &iface));
    testing::internal::CaptureStdout();
    // Greet answers the characters written: "Hello, Kiv!" is 11 and the newline makes 12.
    EXPECT_EQ(static_cast<gciHelloGreeter *>(iface)->Greet("Kiv"), 12u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hello, Kiv!\n");
    EXPECT_EQ(iface->Release(), 0u);

    EXPECT_TRUE(core->RegisterComponent(GString(image), false));
    EXPECT_EQ(core->CurrentRepository()->GetEntries(), 0u);
    delete core;
    gCore = nullptr;
    // The process steps out of the directory before it is removed.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
}

} // namespace
