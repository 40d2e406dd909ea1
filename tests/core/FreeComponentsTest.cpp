//===- tests/core/FreeComponentsTest.cpp - Unloading every image at the end --===//
// Its own executable: after FreeComponents the lists name unloaded images.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "kiv/core/ComponentImages.h"
#include "kiv/core/GComponent.h"

namespace {

// The image named b is loaded before a on purpose: load order then gives "b\na\n", while both
// reverse order and alphabetical order would give "a\nb\n" and fail.
TEST(FreeComponents, UnloadsInLoadOrder) {
    std::string path = (std::filesystem::temp_directory_path() / "kiv-unload-XXXXXX").string();
    // mkstemp fills in the X characters inside path itself and creates the empty file, so path
    // must not be read as a file name before this call. The descriptor is not needed, only the
    // name.
    int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0) << path;
    close(fd);
    const char *log = path.c_str();
    setenv("KIV_TEST_UNLOAD_LOG", log, 1);
    const char *names[] = {"addon_unload_b", "addon_unload_a"};
    for (const char *name : names) {
        GComponent c;
        std::string image = std::string(KIV_TEST_ADDON_DIR) + "/" + name + ".so";
        ASSERT_TRUE(c.LoadComponent(reinterpret_cast<const unsigned char *>(image.c_str())));
    }
    // Destroying the components unloaded nothing.
    std::ifstream before(log);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(before), {}), "");
    FreeComponents();
    // A second stream is opened because the first one has already reached the end of the file.
    std::ifstream after(log);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), "b\na\n");
    EXPECT_EQ(GComponentList.Size(), 2u) << "the lists keep their entries";
    unlink(log);
}

} // namespace
