//===- tests/platform/os/ImageTest.cpp - Loading a real add-on image -------===//
#include "kiv/platform/os/Library.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace os;

const std::string kImagePath = KIV_OS_TEST_IMAGE;

using AddFunc = int (*)(int, int);
using CountFunc = int (*)();

// What a call wrote to each standard stream.
struct Streams {
    std::string out, err;
};

template <class Call> Streams Capture(Call call) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call();
    Streams s;
    s.err = testing::internal::GetCapturedStderr();
    s.out = testing::internal::GetCapturedStdout();
    return s;
}

TEST(OsImage, LoadFindAndCall) {
    LibraryHandle image = 0;
    void *address = nullptr;
    Result found = kError;
    Streams s = Capture([&] {
        image = load_library(kImagePath.c_str());
        found = find_code_symbol(image, "os_test_add", &address);
    });
    ASSERT_GT(image, 0) << "a loaded image has a positive id";
    ASSERT_EQ(found, kOk);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(reinterpret_cast<AddFunc>(address)(2, 3), 5) << "the symbol is the image's code";
    EXPECT_EQ(s.out, "") << "loading never writes to standard output";
    EXPECT_EQ(s.err, "") << "nor, when it works, to standard error";
    EXPECT_EQ(unload_library(image), kOk);
}

struct MissingSymbol {
    const char *name;
    const char *reasonPart; // the reason must say this
};

void PrintTo(const MissingSymbol &c, std::ostream *out) {
    *out << c.name;
}

class OsImageMissingSymbol : public testing::TestWithParam<MissingSymbol> {};

TEST_P(OsImageMissingSymbol, FailsWithTheReasonOnStandardError) {
    const MissingSymbol &c = GetParam();
    LibraryHandle image = load_library(kImagePath.c_str());
    ASSERT_GT(image, 0);
    void *sentinel = &image;
    void *address = sentinel;
    Result found = kOk;
    Streams s = Capture([&] { found = find_code_symbol(image, c.name, &address); });
    EXPECT_EQ(found, kNotFound);
    EXPECT_EQ(address, sentinel) << "a failed lookup leaves the address alone";
    EXPECT_EQ(s.out, "") << "standard output keeps only the engine's own lines";
    std::string prefix = std::string("Failed finding ") + c.name + " in " + kImagePath + ": ";
    EXPECT_EQ(s.err.rfind(prefix, 0), 0u) << "got: " << s.err;
    EXPECT_NE(s.err.find(c.reasonPart, prefix.size()), std::string::npos) << "got: " << s.err;
    EXPECT_EQ(s.err.find('\n'), s.err.size() - 1) << "one line";
    EXPECT_EQ(unload_library(image), kOk);
}

INSTANTIATE_TEST_SUITE_P(Symbols, OsImageMissingSymbol,
                         testing::Values(MissingSymbol{"os_test_missing", "undefined symbol"},
                                         MissingSymbol{"os_test_value", "not a code symbol"},
                                         MissingSymbol{"malloc", "not defined in this image"}),
                         [](const testing::TestParamInfo<MissingSymbol> &p) {
                             return std::string(p.param.name);
                         });

// Written next to the test image by the test that needs it: a file that is no image.
std::string NotAnImage() {
    return kImagePath + ".text";
}

struct BadLoad {
    const char *label;
    std::string path;
    Result expected;
};

void PrintTo(const BadLoad &c, std::ostream *out) {
    *out << c.label;
}

class OsImageBadLoad : public testing::TestWithParam<BadLoad> {};

TEST_P(OsImageBadLoad, FailsWithANegativeIdAndTheReason) {
    const BadLoad &c = GetParam();
    if (c.path == NotAnImage()) {
        FILE *f = std::fopen(c.path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not an image\n", f);
        std::fclose(f);
    }
    LibraryHandle image = 1;
    Streams s = Capture([&] { image = load_library(c.path.c_str()); });
    EXPECT_EQ(image, c.expected);
    EXPECT_EQ(s.out, "");
    std::string prefix = "Failed loading " + (c.path.empty() ? "\"\"" : c.path) + ": ";
    EXPECT_EQ(s.err.rfind(prefix, 0), 0u) << "got: " << s.err;
    EXPECT_GT(s.err.size(), prefix.size() + 1) << "a reason follows";
    EXPECT_EQ(s.err.find('\n'), s.err.size() - 1) << "one line";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OsImageBadLoad,
    testing::Values(BadLoad{"MissingFile", "/nonexistent-kiv-dir/libnothing.so", kNotFound},
                    BadLoad{"NotAnImage", NotAnImage(), kNotALibrary},
                    BadLoad{"Directory", "/", kNotALibrary}, BadLoad{"EmptyPath", "", kBadValue},
                    BadLoad{"OnlyOnTheLibraryPath", "libc.so.6", kNotFound}),
    [](const testing::TestParamInfo<BadLoad> &p) { return std::string(p.param.label); });

TEST(OsImage, NullPathIsRefused) {
    LibraryHandle image = 1;
    Streams s = Capture([&] { image = load_library(nullptr); });
    EXPECT_EQ(image, kBadValue);
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(s.err.rfind("Failed loading ", 0), 0u) << "got: " << s.err;
}

TEST(OsImage, APlainFileNameIsLookedForInTheWorkingDirectory) {
    size_t slash = kImagePath.rfind('/');
    ASSERT_NE(slash, std::string::npos);
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(kImagePath.substr(0, slash).c_str()), 0);
    LibraryHandle image = load_library(kImagePath.substr(slash + 1).c_str());
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_GT(image, 0) << "the file beside us is found by its name alone";
    void *address = nullptr;
    EXPECT_EQ(find_code_symbol(image, "os_test_add", &address), kOk);
    EXPECT_EQ(unload_library(image), kOk);
}

// Each load is counted: the code stays while any load of the file is left, and goes with the
// last, so a later load starts on fresh storage.
TEST(OsImage, LoadsOfOneFileShareItsCodeUntilTheLastUnload) {
    LibraryHandle first = load_library(kImagePath.c_str());
    LibraryHandle second = load_library(kImagePath.c_str());
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second) << "every load gets an id of its own";

    void *a = nullptr, *b = nullptr;
    ASSERT_EQ(find_code_symbol(first, "os_test_count", &a), kOk);
    ASSERT_EQ(find_code_symbol(second, "os_test_count", &b), kOk);
    EXPECT_EQ(a, b) << "one file, one copy of its code";
    auto count = reinterpret_cast<CountFunc>(a);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count(), 2);

    EXPECT_EQ(unload_library(first), kOk);
    EXPECT_EQ(find_code_symbol(first, "os_test_count", &a), kNoSuchLibrary)
        << "an unloaded id is gone";
    ASSERT_EQ(find_code_symbol(second, "os_test_count", &b), kOk);
    EXPECT_EQ(reinterpret_cast<CountFunc>(b)(), 3) << "the other load kept the image alive";

    EXPECT_EQ(unload_library(second), kOk);
    LibraryHandle again = load_library(kImagePath.c_str());
    ASSERT_GT(again, 0);
    EXPECT_NE(again, first) << "ids are not reused";
    EXPECT_NE(again, second);
    ASSERT_EQ(find_code_symbol(again, "os_test_count", &a), kOk);
    EXPECT_EQ(reinterpret_cast<CountFunc>(a)(), 1) << "the last unload really dropped the image";
    EXPECT_EQ(unload_library(again), kOk);
}

TEST(OsImage, UnknownAndUnloadedIdsAreRefused) {
    LibraryHandle image = load_library(kImagePath.c_str());
    ASSERT_GT(image, 0);
    EXPECT_EQ(unload_library(image), kOk);
    void *address = nullptr;
    for (LibraryHandle bad : {image, 0, -1, INT32_MAX}) {
        SCOPED_TRACE(bad);
        Streams s = Capture([&] {
            EXPECT_EQ(unload_library(bad), kNoSuchLibrary);
            EXPECT_EQ(find_code_symbol(bad, "os_test_add", &address), kNoSuchLibrary);
        });
        EXPECT_EQ(s.out, "");
    }
    EXPECT_EQ(address, nullptr);
}

TEST(OsImage, NullArgumentsAreRefused) {
    LibraryHandle image = load_library(kImagePath.c_str());
    ASSERT_GT(image, 0);
    void *address = nullptr;
    EXPECT_EQ(find_code_symbol(image, nullptr, &address), kBadValue);
    EXPECT_EQ(find_code_symbol(image, "os_test_add", nullptr), kBadValue);
    EXPECT_EQ(unload_library(image), kOk);
}

} // namespace
