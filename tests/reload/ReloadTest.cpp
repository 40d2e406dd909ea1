//===- tests/reload/ReloadTest.cpp - New builds of a screen taken while kiv runs ------===//
// kiv --reload runs scripted with the reload screen's alpha build; the tests put other
// builds in its place, by rename and by a write in place, and read the call log, standard
// error and /proc to see what was taken. Keys go through a pipe the scripted input follows.
//===----------------------------------------------------------------------===//
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/components/ComponentIds.h"
#include "tests/support/KivProcess.h"

namespace {

namespace fs = std::filesystem;

// Plays out replacements of a running program's screen image and judges them from outside the
// process. A typical test starts a build, waits for a log line that proves it draws, swaps the
// file, waits for the sign of the outcome, sends q and then checks the finished run's log and
// output. The waits are what keep the test and the process in step, so a swap or a key must come
// after the line that shows the previous step is done. Free helpers parse text, ELF headers and
// /proc, while the fixture owns the paths and the polling.
std::string Addon(const std::string &name) {
    return std::string(KIV_TEST_ADDON_DIR) + "/" + name + ".so";
}

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The number that ends line.
long Tail(const std::string &line) {
    // For "reload alpha frame 64" this parses "64". Without a space, rfind gives npos and adding
    // one wraps to 0, so the whole line is parsed; text that is no number yields 0.
    return std::strtol(line.c_str() + line.rfind(' ') + 1, nullptr, 10);
}

// Where the last loaded segment of an image ends in its file: an image cut before that
// point cannot be mapped whole (the debug sections behind it may go unmissed).
size_t LoadedEnd(const std::string &image) {
    Elf64_Ehdr header;
    if (image.size() < sizeof header)
        return image.size();
    // Copied out because the string's bytes need not be aligned for the struct.
    std::memcpy(&header, image.data(), sizeof header);
    size_t end = 0;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        size_t at = header.e_phoff + i * sizeof segment;
        if (at + sizeof segment > image.size())
            break;
        std::memcpy(&segment, image.data() + at, sizeof segment);
        // The size in the file counts, not the size in memory, which may include zeroed data that
        // has no bytes to cut. A segment at offset 8192 with 1280 file bytes ends at 9472; the
        // largest end wins, whatever the order.
        if (segment.p_type == PT_LOAD)
            end = std::max<size_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

bool StartsWith(const std::string &s, const std::string &prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// StartWith must run first, since it sets the image, pipe and folder paths that the other helpers
// use.
class Reload : public KivProcess {
protected:
    void StartWith(const std::string &build) {
        image = dir + "/screen.so";
        // The test overwrites this private copy, so the built add-on stays intact for other tests.
        fs::copy_file(Addon(build), image);
        MakeRepository({{CLSID_GScreen, image},
                        {CLSID_GInput, Addon("script_input")},
                        {CLSID_GTimer, Addon("script_timer")}});
        tmp = dir + "/tmp"; // kiv's own: tests that run beside this one make copies too
        fs::create_directories(tmp);
        Env("TMPDIR", tmp);
        fifo = dir + "/keys";
        // The pipe, environment and arguments are all in place before Start, so the process finds
        // them from its first moment.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        Env("KIV_TEST_KEY_FIFO", fifo);
        args = {"--reload"};
        Start();
    }

    // Waits until ok holds for the call log and standard error.
    bool WaitUntil(
        const std::function<bool(const std::vector<std::string> &, const std::string &)> &ok) {
        // Each turn reads both files again from the beginning, so ok sees the whole history and a
        // line from an earlier step can satisfy it. The steady clock keeps the limit unaffected by
        // changes to the system time.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ok(ReadLog(), ReadAll(dir + "/stderr.txt")))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The last log line that starts with prefix, once there is one ("" after the limit).
    std::string WaitForLine(const std::string &start, size_t from = 0) {
        std::string found;
        WaitUntil([&](const std::vector<std::string> &log, const std::string &) {
            for (size_t i = from; i < log.size(); ++i)
                if (StartsWith(log[i], start))
                    found = log[i];
            return !found.empty();
        });
        return found;
    }
    // Waits until standard error holds n lines.
    bool WaitForErrLines(size_t n) {
        return WaitUntil([&](const std::vector<std::string> &, const std::string &err) {
            return Lines(err).size() >= n;
        });
    }
    // Until the old build has drawn 32 frames more than it had.
    bool StillDrawing(const std::string &name) {
        // The starting point is taken at the time of the call. If the last line says frame 64,
        // only a higher number counts, so frames logged earlier prove nothing.
        long before = 0;
        for (const std::string &line : ReadLog())
            if (StartsWith(line, "reload " + name + " frame "))
                before = Tail(line);
        return WaitUntil([&](const std::vector<std::string> &log, const std::string &) {
            for (const std::string &line : log)
                if (StartsWith(line, "reload " + name + " frame ") && Tail(line) > before)
                    return true;
            return false;
        });
    }

    void PutByRename(const std::string &bytes) {
        // The new file lies in the same folder, so the rename stays within one file system and
        // swaps the name in one step. The old file's contents are untouched, and a process that
        // has them mapped keeps them.
        std::string next = image + ".new";
        // The unnamed stream closes at the end of this statement, so all bytes are written out
        // before the rename.
        std::ofstream(next, std::ios::binary | std::ios::trunc) << bytes;
        ASSERT_EQ(::rename(next.c_str(), image.c_str()), 0);
    }
    void PutInPlace(const std::string &bytes) {
        // Truncating keeps the same file, so for a moment the path holds an empty or partly
        // written image. That is the state this way of replacing is meant to produce.
        int fd = ::open(image.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ASSERT_EQ(::close(fd), 0);
    }
    void Key(char c) {
        // Opening a pipe for writing blocks until someone has it open for reading, so a key sent
        // early waits for the process.
        int fd = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, &c, 1), 1);
        ::close(fd);
    }
    std::string Reloaded() const { return "kiv: reload of " + image + ": reloaded"; }

    // Copies kiv left in its temporary folder.
    size_t CopiesLeftInTmp() const {
        size_t left = 0;
        for (const auto &e : fs::directory_iterator(tmp))
            if (StartsWith(e.path().filename().string(), "kiv-reload-"))
                ++left;
        return left;
    }

    std::string image, fifo, tmp;
};

// The beta build took over from alpha: the state went across and the mode started again.
void ExpectTakenOver(const std::vector<std::string> &log) {
    size_t saved = Find(log, "reload alpha destroyed");
    ASSERT_LT(saved, log.size());
    std::string save, restore, first;
    for (size_t i = 0; i < log.size(); ++i) {
        // The last save and restore are kept but the first of the first-frame lines, as a mode
        // started later could log another.
        if (StartsWith(log[i], "reload alpha SaveState "))
            save = log[i];
        if (StartsWith(log[i], "reload beta RestoreState "))
            restore = log[i];
        if (StartsWith(log[i], "reload beta first frame ") && first.empty())
            first = log[i];
    }
    ASSERT_FALSE(save.empty());
    ASSERT_FALSE(restore.empty());
    EXPECT_EQ(Tail(save), Tail(restore)) << "the counter went across";
    // Two zeros would also be equal, so a counter above 0 is needed to show that something was
    // carried over. With 96 saved, beta restores 96 and its first frame is 97.
    EXPECT_GT(Tail(save), 0);
    EXPECT_EQ(Tail(first), Tail(save) + 1) << "the new build counts on";
    std::vector<std::string> order = {save,    "reload alpha destroyed",    "reload beta Attach",
                                      restore, "reload beta SetMode beta1", "reload beta InitMode",
                                      first};
    size_t at = 0;
    for (const std::string &w : order) {
        // Each search starts just after the previous hit, which enforces the order but lets other
        // lines stand in between.
        size_t found = Find(log, w, at);
        ASSERT_LT(found, log.size()) << "missing, in order: " << w;
        at = found + 1;
    }
}

struct PutCase {
    const char *name;
    bool rename;
};

class ReloadPut : public Reload, public testing::WithParamInterface<PutCase> {};

TEST_P(ReloadPut, NewBuildIsTakenWithItsStateAndTheModeRunsAgain) {
    StartWith("reload_screen_a");
    ASSERT_FALSE(WaitForLine("reload alpha frame ").empty());
    std::string beta = ReadAll(Addon("reload_screen_b"));
    if (GetParam().rename)
        PutByRename(beta);
    else
        PutInPlace(beta);
    ASSERT_FALSE(WaitForLine("reload beta first frame ").empty());
    ASSERT_FALSE(WaitForLine("reload beta frame ").empty()) << "the new mode goes on drawing";
    Key('l');
    // 108 is the character code of l. Waiting for it makes sure that key was taken in before q
    // ends the run.
    ASSERT_FALSE(WaitForLine("input Store 2,1,108").empty());
    Key('q');
    Finished f = Finish();
    EXPECT_EQ(f.status, 0);
    ExpectTakenOver(f.log);
    EXPECT_NE(f.out.find("Listing modes."), std::string::npos);
    EXPECT_NE(f.out.find("Name: beta0\n"), std::string::npos) << f.out;
    EXPECT_NE(f.out.find("Name: beta1\n"), std::string::npos);
    EXPECT_EQ(f.out.find("Name: alpha"), std::string::npos);
    // Comparing the whole text also rules out a complaint about the half-written file in the
    // in-place case.
    EXPECT_EQ(f.err, Reloaded() + "\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, ReloadPut,
                         testing::Values(PutCase{"Rename", true}, PutCase{"InPlace", false}),
                         [](const testing::TestParamInfo<PutCase> &p) { return p.param.name; });

struct BrokenCase {
    const char *name;
    // A function rather than a string, so the builds are read when the test runs and not while the
    // parameters are being registered.
    std::function<std::string()> bytes;
    std::string reason; // "" where the loader's own words are the reason
};

class ReloadBroken : public Reload, public testing::WithParamInterface<BrokenCase> {};

TEST_P(ReloadBroken, OldScreenKeepsDrawingOneLineSaysWhyAndTheNextGoodBuildIsTaken) {
    StartWith("reload_screen_a");
    ASSERT_FALSE(WaitForLine("reload alpha frame ").empty());
    PutByRename(GetParam().bytes());
    // The complaint must be out before the frame check starts, or the new frames could date from
    // before the failed attempt.
    ASSERT_TRUE(WaitForErrLines(1));
    ASSERT_TRUE(StillDrawing("alpha")) << "the old screen stopped";
    PutByRename(ReadAll(Addon("reload_screen_b")));
    ASSERT_FALSE(WaitForLine("reload beta first frame ").empty());
    Key('q');
    Finished f = Finish();
    EXPECT_EQ(f.status, 0);
    ExpectTakenOver(f.log);
    std::vector<std::string> err = Lines(f.err);
    // One line for the failure and one for the success; complaining again about the same broken
    // file would make it three.
    ASSERT_EQ(err.size(), 2u) << f.err;
    std::string head = "kiv: reload of " + image + ": ";
    EXPECT_TRUE(StartsWith(err[0], head)) << err[0];
    EXPECT_GT(err[0].size(), head.size()) << "a reason is given";
    if (!GetParam().reason.empty()) {
        EXPECT_EQ(err[0], head + GetParam().reason);
    }
    EXPECT_EQ(err[1], Reloaded());
    // The broken builds' objects never ran.
    for (const std::string &line : f.log)
        EXPECT_FALSE(StartsWith(line, "reload refusing") || StartsWith(line, "reload exportless"))
            << line;
}

INSTANTIATE_TEST_SUITE_P(
    Builds, ReloadBroken,
    testing::Values(
        BrokenCase{"MissingExport", [] { return ReadAll(Addon("reload_screen_no_class_object")); },
                   "it exports no WCGetClassObject"},
        BrokenCase{"RefusingFactory", [] { return ReadAll(Addon("reload_screen_refuse")); },
                   "its factory refused to make the screen"},
        BrokenCase{"CutShort",
                   [] {
                       std::string b = ReadAll(Addon("reload_screen_b"));
                       // The cut is measured from the loaded part, not the file size: with 20000
                       // loaded bytes in a 90000-byte file, half the file would still hold every
                       // segment, while this keeps 10000 bytes.
                       return b.substr(0, LoadedEnd(b) / 2);
                   },
                   ""},
        BrokenCase{"NotAnImage", [] { return std::string("not an image at all\n"); }, ""}),
    [](const testing::TestParamInfo<BrokenCase> &p) { return p.param.name; });

// What the process holds, from /proc.
struct Held {
    size_t fds = 0, threads = 0, copies = 0;
    long rssKb = 0;
};
// The process must still be running, because the directory iterators throw when its /proc entry is
// gone.
Held HeldBy(pid_t pid) {
    Held h;
    std::string proc = "/proc/" + std::to_string(pid);
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(proc + "/fd"))
        ++h.fds;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(proc + "/task"))
        ++h.threads;
    // An image takes several lines in maps, one for each mapped range, so the set reduces them to
    // one entry per path.
    std::set<std::string> mapped;
    for (const std::string &line : Lines(ReadAll(proc + "/maps")))
        if (size_t at = line.find("/kiv-reload-"); at != std::string::npos)
            mapped.insert(line.substr(at));
    h.copies = mapped.size();
    for (const std::string &line : Lines(ReadAll(proc + "/status")))
        if (StartsWith(line, "VmRSS:"))
            h.rssKb = std::strtol(line.c_str() + 6, nullptr, 10);
    return h;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true; // their shadow and quarantine grow on their own
#else
constexpr bool kSanitized = false;
#endif

TEST_F(Reload, HundredReloadsInARowHoldNothingMore) {
    StartWith("reload_screen_a");
    ASSERT_FALSE(WaitForLine("reload alpha frame ").empty());
    const std::string builds[2] = {ReadAll(Addon("reload_screen_b")),
                                   ReadAll(Addon("reload_screen_a"))};
    Held early;
    for (size_t n = 1; n <= 100; ++n) {
        // Odd rounds put beta, even rounds alpha: n = 1 takes index 0, n = 100 takes index 1.
        // Every round is thus a real change of build.
        PutByRename(builds[(n - 1) % 2]);
        // The number of error lines paces the loop. From the third round on, the log already holds
        // a first-frame line of the same build, so the wait below could return at once.
        ASSERT_TRUE(WaitForErrLines(n)) << "reload " << n;
        std::string name = n % 2 ? "beta" : "alpha";
        ASSERT_FALSE(WaitForLine("reload " + name + " first frame ").empty());
        // The baseline is taken after five rounds so that one-time growth from the first reloads
        // is not counted as a leak.
        if (n == 5)
            early = HeldBy(Pid());
    }
    Held late = HeldBy(Pid());
    std::printf("held after 5 and 100 reloads: fds %zu %zu, threads %zu %zu, copies %zu %zu, "
                "rss %ld %ld kB\n",
                early.fds, late.fds, early.threads, late.threads, early.copies, late.copies,
                early.rssKb, late.rssKb);
    EXPECT_EQ(late.fds, early.fds);
    EXPECT_EQ(late.threads, early.threads);
    EXPECT_EQ(late.copies, early.copies);
    EXPECT_EQ(late.copies, 3u) << "screen, input and timer: each image only in its build in use";
    if (!kSanitized) {
        // The limit of 8192 kB over 95 reloads leaves about 86 kB for each, so a build's memory
        // that is kept every time would soon exceed it.
        EXPECT_LT(late.rssKb - early.rssKb, 8 * 1024) << "memory grew by reloads";
    }
    Key('q');
    Finished f = Finish();
    EXPECT_EQ(f.status, 0);
    std::vector<std::string> err = Lines(f.err);
    ASSERT_EQ(err.size(), 100u);
    for (const std::string &line : err)
        EXPECT_EQ(line, Reloaded());
    EXPECT_EQ(Count(f.log, "reload beta Attach"), 50u);
    // Fifty reloads bring alpha back, and the build the process started with makes 51.
    EXPECT_EQ(Count(f.log, "reload alpha Attach"), 51u);
    EXPECT_EQ(CopiesLeftInTmp(), 0u);
}

TEST_F(Reload, TheNotedOptionIsSetAgainInTheNewBuild) {
    StartWith("reload_screen_a");
    ASSERT_FALSE(WaitForLine("reload alpha frame ").empty());
    Key('f');
    // The option has to reach the old build before the swap, or there would be nothing to carry
    // over.
    ASSERT_FALSE(WaitForLine("reload alpha SetModeOption 1").empty());
    PutByRename(ReadAll(Addon("reload_screen_b")));
    ASSERT_FALSE(WaitForLine("reload beta first frame ").empty());
    Key('q');
    Finished f = Finish();
    EXPECT_EQ(f.status, 0);
    // The next search begins at this line, so the option only counts when it is set after the new
    // mode was initialised.
    size_t init = Find(f.log, "reload beta InitMode");
    ASSERT_LT(init, f.log.size());
    EXPECT_LT(Find(f.log, "reload beta SetModeOption 1", init), f.log.size())
        << "the option goes on in the new build";
    EXPECT_EQ(Find(f.log, "reload beta SetModeOption 0"), f.log.size());
}

TEST_F(Reload, NoModeRunningNoneIsStartedAndTheNextKeyStartsOneInTheNewBuild) {
    StartWith("reload_screen_a");
    ASSERT_FALSE(WaitForLine("reload alpha frame ").empty());
    Key('e');
    ASSERT_FALSE(WaitForLine("reload alpha ResetMode").empty());
    PutByRename(ReadAll(Addon("reload_screen_b")));
    // With no mode running there is no first frame to wait for, so the error line and the Attach
    // line show that the reload is done.
    ASSERT_TRUE(WaitForErrLines(1));
    ASSERT_FALSE(WaitForLine("reload beta Attach").empty());
    EXPECT_EQ(Count(ReadLog(), "reload beta InitMode"), 0u) << "no mode was running";
    Key('0');
    ASSERT_FALSE(WaitForLine("reload beta first frame ").empty());
    Key('q');
    Finished f = Finish();
    EXPECT_EQ(f.status, 0);
    EXPECT_LT(Find(f.log, "reload beta SetMode beta0"), f.log.size());
    EXPECT_EQ(f.err, Reloaded() + "\n");
}

TEST_F(Reload, AnOldBuildTheLoaderKeepsIsToldAndNeverUsedAgain) {
    StartWith("reload_screen_pinned");
    ASSERT_FALSE(WaitForLine("reload pinned frame ").empty());
    PutByRename(ReadAll(Addon("reload_screen_b")));
    ASSERT_FALSE(WaitForLine("reload beta first frame ").empty());
    // Three images are in use, the screen, input and timer, and the pinned build makes four. After
    // the next swap alpha takes beta's place, so the number stays at four; five would mean beta
    // was kept too.
    EXPECT_EQ(HeldBy(Pid()).copies, 4u) << "the pinned build is still mapped beside the new one";
    PutByRename(ReadAll(Addon("reload_screen_a")));
    ASSERT_FALSE(WaitForLine("reload alpha first frame ").empty());
    EXPECT_EQ(HeldBy(Pid()).copies, 4u) << "the beta build went; the pinned one stays";
    Key('q');
    Finished f = Finish();
    EXPECT_EQ(f.status, 0);
    std::string head = "kiv: reload of " + image + ": ";
    // The notice about the kept build comes once, ahead of the first success line. The second swap
    // removes beta without trouble and adds only its own success line.
    EXPECT_EQ(f.err, head +
                         "the loader keeps the old build mapped (a unique symbol, thread-local "
                         "storage or a thread of its own); it is not used again\n" +
                         Reloaded() + "\n" + Reloaded() + "\n");
    EXPECT_EQ(Count(f.log, "reload pinned Attach"), 1u) << "never made again";
    EXPECT_EQ(CopiesLeftInTmp(), 0u);
}

TEST_F(Reload, ABuildThatCrashesWhileItIsMappedLeavesNoCopyBehind) {
    for (const char *name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char *had = std::getenv(name);
        // The sanitizers would otherwise catch SIGSEGV and end the process with their own exit
        // code. The setting is appended after a colon, so "a=1" becomes "a=1:handle_segv=0" and
        // options already set are kept.
        Env(name, std::string(had ? had : "") + (had ? ":" : "") + "handle_segv=0");
    }
    StartWith("reload_screen_a");
    ASSERT_FALSE(WaitForLine("reload alpha frame ").empty());
    PutByRename(ReadAll(Addon("reload_screen_crash")));
    // No q is sent, since the crash itself ends the run.
    Finished f = Finish();
    EXPECT_EQ(f.status, 128 + SIGSEGV);
    // A process killed by a signal runs no destructors or exit handlers, so an empty folder here
    // cannot be the work of a normal shutdown.
    EXPECT_EQ(CopiesLeftInTmp(), 0u);
}

TEST_F(Reload, WithoutTheOptionNothingIsWatched) {
    StartWith("reload_screen_a");
    // StartWith asked for --reload; this run goes again without it.
    Key('q');
    Finish();
    args.clear();
    // The first run logged alpha frames too; with its log left in place, the wait below could
    // succeed before the second run has drawn.
    fs::remove(dir + "/calls.log");
    Start();
    ASSERT_FALSE(WaitForLine("reload alpha frame ").empty());
    Held held = HeldBy(Pid());
    EXPECT_EQ(held.copies, 0u) << "loaded in place, as always";
    // Replacing by rename matters here: this process maps the image directly, and writing into
    // that file could change the code it is running.
    PutByRename(ReadAll(Addon("reload_screen_b")));
    // Further frames give a reload time to happen if the file were being watched after all.
    ASSERT_TRUE(StillDrawing("alpha"));
    Key('q');
    Finished f = Finish();
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.err, "");
    EXPECT_EQ(Count(f.log, "reload beta Attach"), 0u);
}

} // namespace
