//===- tests/e2e/StartReasonTest.cpp - One line of reason, whatever stops the start ---===//
// Images that would hang or kill the loader (a pipe, a file cut short, no ELF at all), and
// descriptor limits that starve the start: kiv refuses with status 1 and exactly one line on
// standard error, the loader's words inside it, never a signal.
//===----------------------------------------------------------------------===//
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <kiv/kiv.h>

#include "kiv/persist/GRepository.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/KivProcess.h"

namespace fs = std::filesystem;

namespace {

std::string Addon(const char *name) {
    return std::string(KIV_TEST_ADDON_DIR) + "/" + name + ".so";
}

size_t Lines(const std::string &text) {
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

class StartReason : public KivProcess {
protected:
    // kiv.rep with the scripted screen and input, and the timer class naming timerImage.
    void WithTimerImage(const std::string &timerImage) {
        MakeRepository({{CLSID_GScreen, Addon("script_screen")},
                        {CLSID_GInput, Addon("script_input")},
                        {CLSID_GTimer, timerImage}});
    }
};

struct BadImage {
    const char *what;
    std::function<void(const std::string &)> make; // makes the image at that path
    const char *reason;                            // what the one line says of it
};

// The first bytes of a real image: as a half-copied or half-built file.
void CopyPart(const std::string &to, uintmax_t bytes) {
    fs::copy_file(Addon("script_timer"), to, fs::copy_options::overwrite_existing);
    fs::resize_file(to, bytes);
}

const BadImage kBadImages[] = {
    {"a named pipe", [](const std::string &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
     "is not a regular file"},
    {"a copy cut after 8 kB", [](const std::string &p) { CopyPart(p, 8192); },
     "will not load: a segment lies past the end of the file: cut short"},
    {"a copy cut inside its program headers", [](const std::string &p) { CopyPart(p, 100); },
     "will not load: the program headers lie past the end of the file: cut short"},
    {"a text file", [](const std::string &p) { std::ofstream(p) << std::string(200, 't'); },
     "will not load: not an ELF file"},
    {"an empty file", [](const std::string &p) { std::ofstream(p).close(); },
     "will not load: shorter than an ELF header"},
};

TEST_F(StartReason, AnImageTheLoaderCannotTakeIsRefusedInOneLine) {
    for (const BadImage &c : kBadImages) {
        const std::string image = dir + "/bad \x1b[2J\xe2\x80\xae timer.so";
        fs::remove(image);
        c.make(image);
        WithTimerImage(image);
        Env("KIV_TEST_KEYS", "q");
        Finished f = Run();
        EXPECT_EQ(f.status, 1) << c.what << ": " << f.err;
        EXPECT_EQ(Lines(f.err), 1u) << c.what << ": one line of reason: " << f.err;
        EXPECT_EQ(f.err.rfind("kiv: could not start: ", 0), 0u) << c.what << ": " << f.err;
        EXPECT_NE(f.err.find(c.reason), std::string::npos) << c.what << ": " << f.err;
        EXPECT_NE(f.err.find("bad \\x1b[2J"), std::string::npos) << c.what << ": escaped";
        EXPECT_EQ(f.err.find('\x1b'), std::string::npos) << c.what;
        EXPECT_EQ(f.err.find("\xe2\x80\xae"), std::string::npos) << c.what << ": no U+202E";
        fs::remove(image);
    }
}

// kivrep register on the same images: refused with status 4, never a signal or a hang.
TEST_F(StartReason, KivrepRefusesTheSameImages) {
    for (const BadImage &c : kBadImages) {
        const std::string image = dir + "/bad.so";
        fs::remove(image);
        c.make(image);
        ASSERT_EQ(ChildProcess::Run({KIV_KIVREP, "init", "r.rep"}, "", dir).status, 0);
        ChildProcess::Result r = ChildProcess::Run(
            {"/usr/bin/timeout", "30", KIV_KIVREP, "register", "r.rep", image}, "", dir);
        EXPECT_EQ(r.status, 4) << c.what << ": " << r.err;
        fs::remove(image);
        fs::remove(dir + "/r.rep");
    }
}

// Descriptor limits from 4 to 24 at the start: each run either runs (0) or fails with one
// line (1); a line that names the shortage does not blame the image.
// The sanitizers' runtimes need descriptors and address space of their own, and report
// falsely when they find none: the limits are tried in the plain build only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST_F(StartReason, ShortOfDescriptorsTheLineNamesTheShortage) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' runtimes fail on their own under these limits";
    MakeRepository();
    ASSERT_TRUE(fs::exists("/usr/bin/prlimit"));
    int ran = 0, refused = 0, named = 0;
    for (int n = 4; n <= 24; ++n) {
        const std::string what = "nofile " + std::to_string(n);
        prefix = {"/usr/bin/prlimit", "--nofile=" + std::to_string(n)};
        Env("KIV_TEST_KEYS", "q");
        Finished f = Run();
        if (f.status == 127 && f.err.find("error while loading shared libraries") != f.err.npos)
            continue; // the dynamic linker's, before any of ours runs
        EXPECT_TRUE(f.status == 0 || f.status == 1) << what << ": " << f.status << " " << f.err;
        if (f.status == 0) {
            ++ran;
            continue;
        }
        ++refused;
        EXPECT_EQ(Lines(f.err), 1u) << what << ": " << f.err;
        EXPECT_EQ(f.err.rfind("kiv: could not start: ", 0), 0u) << what << ": " << f.err;
        if (f.err.find("Too many open files") != std::string::npos) {
            ++named;
            EXPECT_EQ(f.err.find("will not load or refused"), std::string::npos) << what;
        }
    }
    // kivrep under the same limits: it lists, or names the shortage with status 5.
    int listed = 0, short_ = 0;
    for (int n = 3; n <= 8; ++n) {
        ChildProcess::Result r = ChildProcess::Run(
            {"/usr/bin/prlimit", "--nofile=" + std::to_string(n), KIV_KIVREP, "list", "kiv.rep"},
            "", dir);
        if (r.status == 127)
            continue; // the dynamic linker's
        EXPECT_TRUE(r.status == 0 || r.status == 5) << n << ": " << r.status << " " << r.err;
        EXPECT_EQ(r.err.find("damaged"), std::string::npos) << n << ": " << r.err;
        listed += r.status == 0;
        if (r.status == 5) {
            ++short_;
            EXPECT_NE(r.err.find("Too many open files"), std::string::npos) << n << ": " << r.err;
        }
    }
    std::printf("kivrep list, descriptor limits 3-8: %d listed, %d named the shortage\n", listed,
                short_);
    EXPECT_GT(ran, 0) << "a few descriptors are enough";
    EXPECT_EQ(named, refused) << "every refusal for want of descriptors says so";
    std::printf("descriptor limits 4-24: %d ran, %d refused, %d naming the shortage\n", ran,
                refused, named);
}

} // namespace

namespace {

// Address-space limits from too small to plenty: kiv runs (0) or fails with one line saying
// why (1), kivrep list answers (0) or names the shortage (5); neither aborts.
TEST_F(StartReason, AddressSpaceLimitsEndInAReasonNeverAnAbort) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers reserve more address space than these limits leave";
    MakeRepository();
    int ran = 0, refused = 0, listed = 0;
    for (long kb = 8000; kb <= 64000; kb += 1000) {
        const std::string what = "ulimit -v " + std::to_string(kb);
        prefix = {"/bin/sh", "-c", "ulimit -v " + std::to_string(kb) + " && exec \"$0\" \"$@\""};
        Env("KIV_TEST_KEYS", "q");
        Finished f = Run();
        if (f.status == 127 && f.err.find("error while loading shared libraries") != f.err.npos)
            continue; // the dynamic linker's, before any of ours runs
        EXPECT_TRUE(f.status == 0 || f.status == 1) << what << ": " << f.status << " " << f.err;
        if (f.status == 1) {
            ++refused;
            EXPECT_EQ(Lines(f.err), 1u) << what << ": " << f.err;
            EXPECT_EQ(f.err.rfind("kiv: could not ", 0), 0u) << what << ": " << f.err;
        } else if (f.status == 0) {
            ++ran;
        }
        ChildProcess::Result r = ChildProcess::Run(
            {"/bin/sh", "-c", "ulimit -v " + std::to_string(kb) + " && exec \"$0\" \"$@\"",
             KIV_KIVREP, "list", "kiv.rep"},
            "", dir);
        if (r.status == 127)
            continue;
        EXPECT_TRUE(r.status == 0 || r.status == 5)
            << what << ": list " << r.status << " " << r.err;
        listed += r.status == 0;
    }
    EXPECT_GT(ran, 0) << "the largest limits leave room to run";
    std::printf("address-space limits 8-64 MB: %d ran, %d refused with a reason, %d lists\n", ran,
                refused, listed);
}

} // namespace
