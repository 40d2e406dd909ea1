//===- tests/tools/KivrepTest.cpp - kivrep's verbs, damaged files and bad images ---===//
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kiv/persist/GRepository.h"
#include "kiv/persist/reGComponent.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FaultyFileCalls.h"
#include "tests/support/SmallFileSystem.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// A file that cannot be opened gives an empty vector and no error, so a missing file shows up only
// where the bytes it is compared with are not empty.
Bytes ReadFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The old contents are dropped first, so the file ends up exactly as long as b. The stream closes
// on return, which puts the bytes in place before a test starts the tool on the file.
void WriteFile(const fs::path &p, const Bytes &b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// Reads a little-endian word: the bytes 0x11, 0, 0, 0 give 17. Nothing checks the range, so at + 4
// must not exceed the size. Each byte is widened before its shift, because a plain unsigned char
// would shift as a signed int.
uint32_t Get32(const Bytes &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
// The inverse of Get32, over four bytes that must already exist; the vector never grows. Writing
// 17 stores 0x11, 0, 0, 0.
void Put32(Bytes &b, size_t at, uint32_t v) {
    for (unsigned i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// The folder is used just as the build spells it. Tests that look for the path in the tool's
// output put it through lexically_normal() first, since the tool prints the normal form.
std::string Addon(const char *name) {
    return std::string(KIV_TEST_ADDON_DIR) + "/" + name + ".so";
}

// The whole file as init must write it, and as it must be again once the last class is
// unregistered. Tests compare every byte with it, so a change to what an empty repository looks
// like has to be made here too.
const Bytes kEmptyFile = {0x53, 0x55, 0x50, 0x50, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0};

// Gives each test a folder of its own and runs the real tool in it as a child process. The tests
// then judge the exit status, the two output streams and the bytes left on disk.
class Kivrep : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together keep test processes that run side by side
        // out of each other's folders.
        dir = fs::temp_directory_path() /
              ("kivrep-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a folder of this name may be left from a run that was
        // killed. Its files would make init refuse and would upset the counts.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Runs after a failed ASSERT or a skip too, so tests may return early without cleaning up.
    void TearDown() override { fs::remove_all(dir); }

    // kivrep with these arguments, run in the test's folder.
    ChildProcess::Result Run(std::vector<std::string> args) {
        // args is this call's own copy, so putting the tool's path in front leaves the caller's
        // list unchanged.
        args.insert(args.begin(), KIV_KIVREP);
        return ChildProcess::Run(args, "", dir.string());
    }

    fs::path dir;
};

// One table of command lines run in order in one folder. Status 2 stands for a command line that
// makes no sense, 3 for a repository file that cannot be used as asked. The last row creates
// new.rep, which is read after the loop.
TEST_F(Kivrep, EachVerbAnswersWithItsStatusAndMessage) {
    WriteFile(dir / "sound.rep", kEmptyFile);
    fs::create_directories(dir / "folder.rep");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *out; // must appear in standard output
        const char *err; // must appear in standard error
    } cases[] = {
        {{}, 2, "", "no command given"},
        {{"--help"}, 0, "usage: kivrep COMMAND FILE", ""},
        {{"--help"}, 0, "5  FILE could not be loaded: not enough memory, or reading it failed", ""},
        {{"--help"}, 0, "6  check: FILE is sound, but an entry names an image that is missing", ""},
        {{"--version"}, 0, "kivrep " KIV_VERSION "\n", ""},
        {{"unregister", "sound.rep"}, 2, "", "no add-on image or class id given"},
        {{"frobnicate", "x.rep"}, 2, "", "unknown command 'frobnicate'"},
        {{"list"}, 2, "", "no repository file given"},
        {{"list", "a.rep", "b.rep"}, 2, "", "takes one repository file"},
        {{"register", "sound.rep"}, 2, "", "no add-on image given"},
        {{"check", ""}, 2, "", "name is empty"},
        {{"list", "missing.rep"}, 3, "", "missing.rep: no such file"},
        {{"check", "missing.rep"}, 3, "", "missing.rep: no such file"},
        {{"register", "missing.rep", Addon("addon_good")}, 3, "", "missing.rep: no such file"},
        {{"unregister", "missing.rep", Addon("addon_good")}, 3, "", "missing.rep: no such file"},
        {{"check", "folder.rep"}, 3, "", "not a regular file"},
        {{"init", "sound.rep"}, 3, "", "sound.rep: already exists"},
        {{"init", "no/such/folder/x.rep"}, 3, "", "cannot be created"},
        {{"check", "sound.rep"}, 0, "sound.rep: sound, 0 entries", ""},
        {{"list", "sound.rep"}, 0, "sound.rep: 0 entries", ""},
        {{"init", "new.rep"}, 0, "new.rep: new empty repository", ""},
    };
    for (const Case &c : cases) {
        // Rebuilds the command line with quotes, so that a failure names its row and an empty
        // argument can still be seen.
        std::string what = "kivrep";
        for (const std::string &a : c.args)
            what += " '" + a + "'";
        ChildProcess::Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        // find() of an empty string succeeds at 0, so an empty cell in the table demands nothing
        // of that stream.
        EXPECT_NE(r.out.find(c.out), std::string::npos) << what << " wrote: " << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << what << " wrote: " << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("usage:"), std::string::npos) << what << ": the usage follows";
        }
    }
    EXPECT_EQ(ReadFile(dir / "new.rep"), kEmptyFile) << "init writes the empty file at once";
    EXPECT_EQ(ReadFile(dir / "sound.rep"), kEmptyFile) << "init never replaces a file";
    EXPECT_FALSE(fs::exists(dir / "missing.rep")) << "no verb but init creates a file";
}

// Registers and unregisters a whole folder, with a subfolder and a text file in it to show what is
// passed over.
TEST_F(Kivrep, AFolderStandsForEveryImageInItInNameOrder) {
    ASSERT_EQ(Run({"init", "kiv.rep"}).status, 0);
    fs::create_directories(dir / "addons" / "below");
    fs::create_directories(dir / "empty");
    // Copied in reverse: the order registered is the names', not the folder's.
    fs::copy_file(Addon("addon_class_2"), dir / "addons" / "b.so");
    fs::copy_file(Addon("addon_class_1"), dir / "addons" / "a.so");
    // Lies one level down, so it would turn up in the output and in the entry count if the tool
    // went into subfolders.
    fs::copy_file(Addon("addon_class_3"), dir / "addons" / "below" / "c.so");
    WriteFile(dir / "addons" / "notes.txt", {'h', 'i'});
    ChildProcess::Result r = Run({"register", "kiv.rep", "addons"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string a = "registered " + (dir / "addons" / "a.so").string() + ": 1 class\n";
    const std::string b = "registered " + (dir / "addons" / "b.so").string() + ": 1 class\n";
    // Position 0, not just present: the line for a.so must open the output.
    EXPECT_EQ(r.out.find(a), 0u) << r.out;
    EXPECT_NE(r.out.find(b), std::string::npos) << r.out;
    EXPECT_GT(r.out.find(b), r.out.find(a)) << "a.so comes before b.so: " << r.out;
    EXPECT_EQ(r.out.find("c.so"), std::string::npos) << "the folder's own images only: " << r.out;
    EXPECT_EQ(r.out.find("notes.txt"), std::string::npos) << r.out;
    // Loads the file through the library in the test's own process, so the count does not rest on
    // what the tool says about itself.
    GRepository repo;
    ASSERT_TRUE(repo.Init(GString((dir / "kiv.rep").c_str()), false, true));
    EXPECT_EQ(repo.GetEntries(), 2u);

    // A folder without images is a mistake, and nothing is saved.
    const Bytes before = ReadFile(dir / "kiv.rep");
    // The good image stands before the empty folder, so class 4 has been accepted by the time the
    // mistake is met. Unchanged bytes show that a run saves all of its items or none.
    r = Run({"register", "kiv.rep", Addon("addon_class_4"), "empty"});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("empty: holds no add-on image (.so)"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "kiv.rep"), before);

    r = Run({"unregister", "kiv.rep", "addons"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A new object is needed, since repo was loaded before the tool removed the entries.
    GRepository after;
    ASSERT_TRUE(after.Init(GString((dir / "kiv.rep").c_str()), false, true));
    EXPECT_EQ(after.GetEntries(), 0u) << "unregistering the folder removes what it registered";
}

TEST_F(Kivrep, RegistersWithAnAbsolutePathListsAndUnregisters) {
    ASSERT_EQ(Run({"init", "kiv.rep"}).status, 0);
    // A relative image path, from a folder beside the image.
    fs::path image = fs::relative(Addon("addon_good"), dir);
    ChildProcess::Result r = Run({"register", "kiv.rep", image.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Resolves "." and ".." in the text alone, without looking at the disk. The tool was given a
    // relative path and must still print and store this one.
    const std::string absolute = fs::path(Addon("addon_good")).lexically_normal().string();
    EXPECT_NE(r.out.find("registered " + absolute), std::string::npos) << r.out;

    // The same image under its other spelling. Had the first run stored the relative path, or had
    // this one added rather than replaced, the checks below would show it.
    r = Run({"register", "kiv.rep", Addon("addon_good")});
    ASSERT_EQ(r.status, 0) << r.err;
    GRepository repo;
    ASSERT_TRUE(repo.Init(GString((dir / "kiv.rep").c_str()), false, true));
    // Stops the test on any other count, because *repo[0] is read next.
    ASSERT_EQ(repo.GetEntries(), 1u) << "registering again replaces the entry";
    reGComponent entry;
    entry = *repo[0];
    // mdnmText holds the image's path and frnmText the name shown to users. Both are unsigned char
    // text, hence the casts.
    EXPECT_STREQ(reinterpret_cast<char *>(entry.mdnmText), absolute.c_str());
    EXPECT_STREQ(reinterpret_cast<char *>(entry.frnmText), "Test Hello");
    EXPECT_EQ(entry.type, 1u);

    r = Run({"list", "kiv.rep"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each cell is looked for on its own, so the order and width of the columns may change without
    // breaking the test.
    for (const std::string &cell :
         {std::string("kiv.rep: 1 entry"), std::string("{0x11111111, 0x2222, 0x3333, 0x44444444}"),
          std::string("\"Test Hello\""), std::string("\"1.0\""), "\"" + absolute + "\"",
          std::string("present")})
        EXPECT_NE(r.out.find(cell), std::string::npos) << cell << " in\n" << r.out;

    ASSERT_EQ(Run({"unregister", "kiv.rep", Addon("addon_good")}).status, 0);
    // Removing the last entry must give the very bytes init writes, with no space or count left
    // over from the entry.
    EXPECT_EQ(ReadFile(dir / "kiv.rep"), kEmptyFile);
    Bytes before = ReadFile(dir / "kiv.rep");
    // The same command a second time finds nothing to remove. That is a failure with status 4, not
    // a quiet success, and it must not write the file.
    r = Run({"unregister", "kiv.rep", Addon("addon_good")});
    EXPECT_EQ(r.status, 4) << "nothing of it was registered";
    EXPECT_NE(r.err.find("could not remove its classes"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "kiv.rep"), before);
}

// The class ids a repository file holds, whole.
std::set<std::string> ClassIds(const fs::path &file) {
    std::set<std::string> ids;
    GRepository repo;
    // A file that will not load gives the same empty set as one without entries. Callers compare
    // with sets that are not empty, so a failed load still fails the test.
    if (!repo.Init(GString(file.c_str()), false, true))
        return ids;
    for (unsigned long i = 0; i < repo.GetEntries(); ++i) {
        reGComponent entry;
        entry = *repo[i];
        GString id;
        // Writing the id to a GString gives the text form of the constants below, with braces and
        // four 0x words, so the two can be compared as strings.
        id << entry.componentId;
        ids.insert(id.c_str());
    }
    return ids;
}

// Class ids in the spelling the tool prints, which unregister accepts as well. This one belongs to
// addon_good and stands for a class kiv never loads; the next three are the classes it does load.
const std::string kTestClass = "{0x11111111, 0x2222, 0x3333, 0x44444444}";
const std::string kScreenClass = "{0x72150880, 0x1b5211d3, 0xbae000a0, 0xc9b7cf19}";
const std::string kInputClass = "{0x89323900, 0x3a2411d3, 0xbb3b00a0, 0xc9b7cf19}";
const std::string kTimerClass = "{0xe978fe00, 0x9a2211d3, 0xa2f800a0, 0xc9b7cf19}";

// Checks the line printed for each class, then the two ways of registering a class that is already
// there: from the same image, and from another one.
TEST_F(Kivrep, RegisterSaysWhichClassesAndNotesThoseKivNeverLoads) {
    ASSERT_EQ(Run({"init", "kiv.rep"}).status, 0);
    struct Case {
        const char *image;
        std::string line; // the class's line on standard output
        bool note;        // the note that kiv never loads it, on standard error
    } cases[] = {
        {"addon_good", "  " + kTestClass + "  \"Test Hello\"  not loaded by kiv\n", true},
        {"script_screen", "  " + kScreenClass + "  \"Script screen\"  kiv's screen\n", false},
        {"script_input", "  " + kInputClass + "  \"Script input\"  kiv's input\n", false},
        {"script_timer", "  " + kTimerClass + "  \"Script timer\"  kiv's timer\n", false},
    };
    // All four images go into one file, so the set compared after the loop also shows that no
    // registration pushed out an earlier one.
    for (const Case &c : cases) {
        const std::string image = fs::path(Addon(c.image)).lexically_normal().string();
        ChildProcess::Result r = Run({"register", "kiv.rep", image});
        ASSERT_EQ(r.status, 0) << c.image << ": " << r.err;
        // Both lines are searched for as one string, which proves that the class's line comes
        // directly after its image's line.
        EXPECT_NE(r.out.find("registered " + image + ": 1 class\n" + c.line), std::string::npos)
            << c.image << ": " << r.out;
        const size_t note = r.err.find("is not the screen, input or timer class, so kiv never "
                                       "loads it");
        // Comparing the two truth values checks both ways: the note must be there for addon_good
        // and must be absent for the other three.
        EXPECT_EQ(note != std::string::npos, c.note) << c.image << ": " << r.err;
    }
    EXPECT_EQ(ClassIds(dir / "kiv.rep"),
              (std::set<std::string>{kTestClass, kScreenClass, kInputClass, kTimerClass}));

    // Registering again still names the classes, though nothing in the file changes.
    ChildProcess::Result r = Run({"register", "kiv.rep", Addon("script_screen")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The newline right after "kiv's screen" matters: it rules out the "in place of" ending, which
    // belongs only to an entry taken over from another image.
    EXPECT_NE(r.out.find(": 1 class\n  " + kScreenClass + "  \"Script screen\"  kiv's screen\n"),
              std::string::npos)
        << r.out;

    // Another image of the screen class takes the entry over, and says whose it was.
    fs::copy_file(Addon("script_screen"), dir / "other.so");
    r = Run({"register", "kiv.rep", "other.so"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The path the entry had before other.so took it over, in the normal form in which it was
    // stored.
    const std::string was = fs::path(Addon("script_screen")).lexically_normal().string();
    EXPECT_NE(r.out.find("kiv's screen  (in place of \"" + was + "\")\n"), std::string::npos)
        << r.out;
}

// Removes classes by image path and by id until only the input class is left, then removes that
// one through its image.
TEST_F(Kivrep, UnregisterTakesAClassIdOrAnImageThatIsGone) {
    ASSERT_EQ(Run({"init", "kiv.rep"}).status, 0);
    // A copy under the test's folder, so that the image of a registered class can be deleted
    // without touching the build's own file.
    fs::copy_file(Addon("script_timer"), dir / "moved.so");
    ASSERT_EQ(Run({"register", "kiv.rep", Addon("addon_good"), Addon("script_screen"),
                   Addon("script_input"), "moved.so"})
                  .status,
              0);
    fs::remove(dir / "moved.so"); // moved after registering: only its path is left
    const std::string good = fs::path(Addon("addon_good")).lexically_normal().string();
    // The rows build on each other and must stay in order: left is what the file holds after the
    // row, and a failing row repeats the set before it. The last row's fourth word, 0x1c9b7cf19,
    // has nine hex digits and does not fit 32 bits, so the item is no class id and is looked up as
    // an image path.
    struct Case {
        std::string item;
        int status;
        std::string out, err;
        std::set<std::string> left;
    } cases[] = {
        {"moved.so", 0, "unregistered " + (dir / "moved.so").string() + " (image gone): 1 class\n",
         "", std::set<std::string>{kTestClass, kScreenClass, kInputClass}},
        {"moved.so", 4, "", "moved.so: no such image file, and no entry of kiv.rep names it",
         std::set<std::string>{kTestClass, kScreenClass, kInputClass}},
        {kTestClass, 0, "unregistered class " + kTestClass + " (image \"" + good + "\")\n", "",
         std::set<std::string>{kScreenClass, kInputClass}},
        {kTestClass, 4, "", "class " + kTestClass + ": no entry for it in kiv.rep",
         std::set<std::string>{kScreenClass, kInputClass}},
        // Words with dashes, no braces, no 0x: the same id.
        {"72150880-1b5211d3-bae000a0-c9b7cf19", 0, "unregistered class " + kScreenClass, "",
         std::set<std::string>{kInputClass}},
        // Three words are no class id, and no file either.
        {"{0x89323900, 0x3a2411d3, 0xbb3b00a0}", 4, "", "no such image file",
         std::set<std::string>{kInputClass}},
        {"0x89323900,0x3a2411d3,0xbb3b00a0,0x1c9b7cf19", 4, "", "no such image file",
         std::set<std::string>{kInputClass}},
    };
    for (const Case &c : cases) {
        // Read anew for each row, since the rows that succeed change the file.
        const Bytes before = ReadFile(dir / "kiv.rep");
        ChildProcess::Result r = Run({"unregister", "kiv.rep", c.item});
        EXPECT_EQ(r.status, c.status) << c.item << ": " << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.item << ": " << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.item << ": " << r.err;
        EXPECT_EQ(ClassIds(dir / "kiv.rep"), c.left) << c.item;
        if (c.status != 0) {
            // Stricter than comparing class ids: a save that wrote the same entries in another
            // layout would be caught here.
            EXPECT_EQ(ReadFile(dir / "kiv.rep"), before) << c.item << ": nothing saved";
        }
    }
    // An image that is there still takes out its own classes, and says which.
    ChildProcess::Result r = Run({"unregister", "kiv.rep", Addon("script_input")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(": 1 class\n  " + kInputClass), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir / "kiv.rep"), kEmptyFile);
}

// The same two entries are checked with both images there, with one deleted, and after the dead
// entry is removed, giving status 0, 6 and 0.
TEST_F(Kivrep, CheckReportsEntriesWhoseImageIsMissing) {
    ASSERT_EQ(Run({"init", "kiv.rep"}).status, 0);
    fs::copy_file(Addon("addon_class_1"), dir / "moved.so");
    ASSERT_EQ(Run({"register", "kiv.rep", Addon("addon_good"), "moved.so"}).status, 0);
    ChildProcess::Result r = Run({"check", "kiv.rep"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("kiv.rep: sound, 2 entries\n"), std::string::npos) << r.out;

    fs::remove(dir / "moved.so");
    r = Run({"check", "kiv.rep"});
    EXPECT_EQ(r.status, 6) << r.err;
    // One status line per entry, the gone one saying so.
    auto lineOf = [&r](const std::string &image) {
        // Cuts out the whole line that holds the quoted path. With the newline before it at 19 and
        // the one after it at 60, the line starts at 20 and is 40 long. On the first line rfind()
        // gives npos, and npos + 1 wraps to 0, so the cut starts at the beginning. An image not
        // listed gives an empty string, which fails the checks below.
        size_t at = r.out.find("\"" + image + "\"");
        if (at == std::string::npos)
            return std::string();
        size_t end = r.out.find('\n', at);
        return r.out.substr(r.out.rfind('\n', at) + 1, end - r.out.rfind('\n', at) - 1);
    };
    const std::string moved = lineOf((dir / "moved.so").string());
    const std::string there = lineOf(fs::path(Addon("addon_good")).lexically_normal().string());
    // The two leading spaces are part of the match, so the words must be a column of their own and
    // not the tail of a path.
    EXPECT_TRUE(moved.ends_with("  image missing")) << r.out;
    EXPECT_TRUE(there.ends_with("  ok")) << r.out;
    EXPECT_NE(r.err.find("kiv.rep: 1 entry names an image that is missing"), std::string::npos)
        << r.err;

    // The image is gone, so the entry can only be found by its stored path.
    ASSERT_EQ(Run({"unregister", "kiv.rep", "moved.so"}).status, 0);
    r = Run({"check", "kiv.rep"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Exactly empty: once the dead entry is out, check has nothing left to warn about.
    EXPECT_EQ(r.err, "");
}

// Four ways an image can fail, each with the reason the tool must give and the repository
// unchanged.
TEST_F(Kivrep, ImagesThatWillNotLoadLeaveTheFileAsItWas) {
    ASSERT_EQ(Run({"init", "kiv.rep"}).status, 0);
    // Has the right extension but is no shared object, so it gets past the test for a missing file
    // and fails on loading.
    WriteFile(dir / "text.so", Bytes{'n', 'o', 't', ' ', 'E', 'L', 'F', '\n'});
    struct Case {
        std::string image;
        const char *err;
    } cases[] = {
        {(dir / "absent.so").string(), "no such image file"},
        {(dir / "text.so").string(), "will not load as an add-on image"},
        {Addon("addon_no_entry"), "will not load as an add-on image"},
        {Addon("addon_unload_a"), "exports no WCRegisterServer"},
    };
    // Taken once for all rows: each of them must leave the file as init wrote it, so no row can
    // disturb the next.
    const Bytes before = ReadFile(dir / "kiv.rep");
    for (const Case &c : cases) {
        // The good image comes first: a later failure must undo it by saving nothing.
        ChildProcess::Result r = Run({"register", "kiv.rep", Addon("addon_good"), c.image});
        EXPECT_EQ(r.status, 4) << c.image;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.image << ": " << r.err;
        EXPECT_NE(r.err.find("kiv.rep: left as it was"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(dir / "kiv.rep"), before) << c.image;
    }
}

// Whether a component entry of file names an image (the corpus's images exist nowhere).
bool NamesAnImage(const fs::path &file) {
    GRepository repo;
    if (!repo.Init(GString(file.c_str()), false, true))
        return false;
    for (unsigned long i = 0; i < repo.GetEntries(); ++i) {
        reGComponent entry;
        entry = *repo[i];
        // The null test has to come first, since an entry may carry no path at all. An empty path
        // counts as none.
        if (entry.mdnmText && entry.mdnmText[0] != 0)
            return true;
    }
    return false;
}

// Runs the tool on each seed as it is, then on copies damaged in one way each, and demands the
// exact byte offset and reason from three verbs.
TEST_F(Kivrep, CorpusSeedsAreSoundAndEveryDamageIsLocated) {
    // offset is worked out from the damaged bytes, not the seed, because some damage moves the
    // place to be reported: with one entry too many it is the end of the file.
    struct Damage {
        const char *what;
        bool (*apply)(Bytes &b); // false: not applicable to this seed
        const char *reason;
        size_t (*offset)(const Bytes &damaged);
    };
    // The comma operator makes the edit and then yields true. Rows that need an entry test the
    // count at offset 8 first; on a seed without entries && stops there, the bytes stay as they
    // were and false skips the row. The header words used here are headerSize at 4, the entry
    // count at 8 and entriesOffset at 12.
    static const Damage damages[] = {
        {"cut inside the header", [](Bytes &b) { return b.resize(10), true; },
         "file shorter than its 16-byte header", [](const Bytes &) { return size_t(0); }},
        {"wrong tag", [](Bytes &b) { return b[0] = 'X', true; }, "tag is not \"SUPP\"",
         [](const Bytes &) { return size_t(0); }},
        {"headerSize 17", [](Bytes &b) { return Put32(b, 4, 17), true; }, "headerSize is not 16",
         [](const Bytes &) { return size_t(4); }},
        {"entriesOffset 8", [](Bytes &b) { return Put32(b, 12, 8), true; },
         "entriesOffset inside the header", [](const Bytes &) { return size_t(12); }},
        {"entriesOffset past the end",
         [](Bytes &b) { return Put32(b, 12, uint32_t(b.size() + 1)), true; },
         "entriesOffset past the end of the file", [](const Bytes &) { return size_t(12); }},
        {"one entry more than there are",
         [](Bytes &b) { return Put32(b, 8, Get32(b, 8) + 1), true; },
         "fewer entries in the file than entryCount", [](const Bytes &b) { return b.size(); }},
        {"first entry's length 4",
         [](Bytes &b) { return Get32(b, 8) > 0 && (Put32(b, Get32(b, 12), 4), true); },
         "entry length below 8", [](const Bytes &b) { return size_t(Get32(b, 12)); }},
        {"last byte cut off", [](Bytes &b) { return Get32(b, 8) > 0 && (b.pop_back(), true); },
         "entry reaches past the end of the file",
         [](const Bytes &b) {
             // Steps to the start of the last entry, each entry's first word being its length.
             // With entriesOffset 16 and two entries, the first 40 long, the loop runs once and
             // gives 56. It may trust the lengths because only the file's last byte is gone.
             size_t at = Get32(b, 12);
             for (uint32_t i = 1; i < Get32(b, 8); ++i)
                 at += Get32(b, at);
             return at;
         }},
    };

    unsigned seeds = 0;
    for (const fs::directory_entry &seed : fs::directory_iterator(KIV_REPOSITORY_CORPUS)) {
        ++seeds;
        const Bytes sound = ReadFile(seed.path());
        const std::string name = seed.path().filename().string();
        // The tool works on a copy, so the corpus stays as it is whatever a verb does.
        WriteFile(dir / "seed.rep", sound);
        ChildProcess::Result r = Run({"check", "seed.rep"});
        // Sound bytes; the seeds' component entries name images no machine has.
        EXPECT_EQ(r.status, NamesAnImage(dir / "seed.rep") ? 6 : 0) << name << ": " << r.err;
        // Taken from the raw header and not through the library, so the tool's count is held
        // against the file itself.
        unsigned long n = Get32(sound, 8);
        EXPECT_NE(r.out.find("sound, " + std::to_string(n)), std::string::npos) << name << r.out;
        r = Run({"list", "seed.rep"});
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;

        for (const Damage &d : damages) {
            // A fresh copy for each row, so that one kind of damage never hides behind another.
            Bytes damaged = sound;
            if (!d.apply(damaged))
                continue;
            WriteFile(dir / "bad.rep", damaged);
            const std::string where =
                "damaged at byte " + std::to_string(d.offset(damaged)) + ": " + d.reason;
            for (const char *verb : {"check", "list", "register"}) {
                std::vector<std::string> args = {verb, "bad.rep"};
                // Without an image register would stop at the command line with status 2 and never
                // report the damage.
                if (std::string(verb) == "register")
                    args.push_back(Addon("addon_good"));
                r = Run(args);
                EXPECT_EQ(r.status, 1) << name << ", " << d.what << ", " << verb;
                EXPECT_NE(r.err.find(where), std::string::npos)
                    << name << ", " << d.what << ", " << verb << ": expected '" << where << "' in "
                    << r.err;
                // Also keeps the verbs apart: the next one must meet the same damaged bytes.
                EXPECT_EQ(ReadFile(dir / "bad.rep"), damaged)
                    << name << ", " << d.what << ", " << verb << ": the file is never replaced";
            }
        }
    }
    // An empty corpus folder would pass every check above without running one.
    EXPECT_GT(seeds, 0u) << "the corpus is there";
}

// Damage that leaves the header and all lengths right, so only reading into the entry's text can
// find it.
TEST_F(Kivrep, DamageInsideAnEntryIsLocatedInTheFile) {
    // The plain entry of the corpus: its PATH text is at file offset 76 (map offset 60).
    Bytes b = ReadFile(fs::path(KIV_REPOSITORY_CORPUS) / "one-plain-entry");
    // These two checks pin the seed's layout. If the seed is ever replaced, the test stops here
    // and does not damage some other byte.
    ASSERT_EQ(b.size(), 96u);
    ASSERT_EQ(b[76], 0);
    // The text is empty, so this zero is all there is of it, and overwriting it leaves the text
    // without an end.
    b[76] = 'x';
    WriteFile(dir / "bad.rep", b);
    ChildProcess::Result r = Run({"check", "bad.rep"});
    EXPECT_EQ(r.status, 1);
    // The offset must count from the start of the file: the 16-byte header plus 60 in the map is
    // 76. A report of 60 would mean the header was left out.
    EXPECT_NE(r.err.find("damaged at byte 76: \"STR \" payload without its terminating zero"),
              std::string::npos)
        << r.err;
}

// Text in a repository comes from outside, and listing it raw would let a file send commands to
// the user's terminal.
TEST_F(Kivrep, ListingEscapesControlBytesFromTheFile) {
    {
        // The inner block ends repo's life before the tool runs, because the file is written when
        // repo is destroyed.
        GRepository repo;
        ASSERT_TRUE(repo.Init(GString((dir / "odd.rep").c_str()), true, false));
        reGComponent entry;
        entry.componentId = GId{{1, 2, 3, 4}};
        // A terminal takes this sequence as an order to change its window title, which makes it a
        // fair sample of text that must not get through raw.
        unsigned char name[] = "\x1b]0;owned\x07";
        unsigned char image[] = "no\tsuch";
        entry.frnmText = name;
        entry.mdnmText = image;
        // The + is not a plain sum: it adds the entry to repo and tells whether that worked.
        ASSERT_TRUE(repo + entry);
    } // saved as it goes
    ChildProcess::Result r = Run({"list", "odd.rep"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "no escape byte reaches the terminal";
    // The doubled backslashes stand for a printed backslash, so this looks for the visible text
    // \x1b and not the byte. Two digits are always expected: the tab below must appear as \x09.
    EXPECT_NE(r.out.find("\"\\x1b]0;owned\\x07\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"no\\x09such\"  missing"), std::string::npos) << r.out;
}

// Runs the three verbs that write on other.rep, with a kiv.rep lying in the folder they run in.
TEST_F(Kivrep, TheWorkingFolderRepositoryIsNotTouched) {
    // A kiv.rep here that a rewrite would change: its entries start at 24, not 16.
    const Bytes spaced = ReadFile(fs::path(KIV_REPOSITORY_CORPUS) / "spaced");
    // If the seed's entries began at 16, a rewrite could give the same bytes and the comparison
    // below would prove nothing.
    ASSERT_EQ(Get32(spaced, 12), 24u);
    WriteFile(dir / "kiv.rep", spaced);
    // Catches what comparing bytes cannot: a save that writes the same contents again.
    auto stamp = fs::last_write_time(dir / "kiv.rep");
    ASSERT_EQ(Run({"init", "other.rep"}).status, 0);
    ASSERT_EQ(Run({"register", "other.rep", Addon("addon_good")}).status, 0);
    ASSERT_EQ(Run({"unregister", "other.rep", Addon("addon_good")}).status, 0);
    EXPECT_EQ(ReadFile(dir / "kiv.rep"), spaced);
    EXPECT_EQ(fs::last_write_time(dir / "kiv.rep"), stamp);
    // Shows that the commands did their work on the file they were given, so the untouched kiv.rep
    // is not due to their doing nothing.
    EXPECT_EQ(ReadFile(dir / "other.rep"), kEmptyFile);
}

// Reading verbs must not ask for write access, and a verb that saves must say that it lacks it.
TEST_F(Kivrep, AFileTheUserMayNotWriteStillListsAndChecks) {
    ASSERT_EQ(Run({"init", "kiv.rep"}).status, 0);
    ASSERT_EQ(Run({"register", "kiv.rep", Addon("addon_good")}).status, 0);
    const Bytes before = ReadFile(dir / "kiv.rep");
    fs::permissions(dir / "kiv.rep",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root may write anything, so as root the tool runs as an unprivileged user.
    std::vector<std::string> prefix;
    // The paths used when the test runs as an ordinary user; as root both are pointed at copies
    // further down.
    std::string kivrep = KIV_KIVREP, image = Addon("addon_good");
    // Permission bits do not hold root back, so unregister would succeed and the test would prove
    // nothing without the change of user.
    if (::geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "no setpriv to drop root with";
        // The build may sit in a folder only root can enter: the user gets copies of the tool,
        // the core and the image in the test's folder, which it can reach.
        for (fs::path at = dir; at != at.root_path(); at = at.parent_path())
            if ((fs::status(at).permissions() & fs::perms::others_exec) == fs::perms::none)
                GTEST_SKIP() << at << " is closed to other users";
        const fs::path reach = dir / "reach";
        fs::create_directories(reach);
        // Set outright, because the umask may have taken the rights of other users away when the
        // folder was made.
        fs::permissions(reach, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        fs::copy_file(KIV_KIVREP, reach / "kivrep");
        // Copied under its soname, since that is the name the loader looks for in LD_LIBRARY_PATH.
        fs::copy_file(KIV_CORE_LIBRARY, reach / KIV_CORE_SONAME);
        fs::copy_file(image, reach / "addon_good.so");
        kivrep = (reach / "kivrep").string();
        image = (reach / "addon_good.so").string();
        // A chain of commands in one argument list: setpriv gives up root and starts env, env sets
        // the library path and starts the tool, whose own arguments are added behind. For an
        // ordinary user prefix stays empty and the tool is run directly.
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                  "--clear-groups",   "/usr/bin/env",  "LD_LIBRARY_PATH=" + reach.string()};
    }
    for (const char *verb : {"list", "check"}) {
        std::vector<std::string> argv = prefix;
        argv.insert(argv.end(), {kivrep, verb, "kiv.rep"});
        // Goes past the fixture's Run, which would put the tool's path in front of setpriv.
        ChildProcess::Result r = ChildProcess::Run(argv, "", dir.string());
        EXPECT_EQ(r.status, 0) << verb << ": " << r.err;
    }
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {kivrep, "unregister", "kiv.rep", image});
    ChildProcess::Result r = ChildProcess::Run(argv, "", dir.string());
    // Status 3 is for the repository file and 4 for the items given, so this also tells the
    // refusal apart from an image with nothing registered.
    EXPECT_EQ(r.status, 3) << "saving needs the right to write";
    EXPECT_NE(r.err.find("cannot be read and written"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "kiv.rep"), before);
}

// The class ids a repository file holds, by the last word (the test images' own classes).
std::set<uint32_t> ClassWords(const fs::path &file) {
    // Enough for the addon_class images, whose ids are told apart here by a last word from 1 to 8.
    // As in ClassIds, a file that will not load gives an empty set.
    std::set<uint32_t> words;
    GRepository repo;
    if (!repo.Init(GString(file.c_str()), false, true))
        return words;
    for (unsigned long i = 0; i < repo.GetEntries(); ++i) {
        reGComponent entry;
        entry = *repo[i];
        words.insert(entry.componentId.words[3]);
    }
    return words;
}

// Eight writers at once, each adding its own class: the lock makes them take turns, so none
// loads the file while another is between its load and its save.
TEST_F(Kivrep, EightWritersAtOnceKeepAllEightClasses) {
    const std::set<uint32_t> all = {1, 2, 3, 4, 5, 6, 7, 8};
    // Whether two writers meet at the wrong moment depends on timing, so one round could pass by
    // luck.
    for (int round = 0; round < 50; ++round) {
        // init refuses a file that exists, so the last round's file has to go first.
        fs::remove(dir / "kiv.rep");
        ASSERT_EQ(Run({"init", "kiv.rep"}).status, 0);
        // Sized before the threads start and never resized, so each thread can write its own
        // element without a lock.
        std::vector<ChildProcess::Result> results(8);
        std::vector<std::thread> writers;
        for (size_t n = 1; n <= 8; ++n)
            writers.emplace_back([&, n] {
                results[n - 1] = Run(
                    {"register", "kiv.rep", Addon(("addon_class_" + std::to_string(n)).c_str())});
            });
        // Joining makes the results visible to this thread. It also has to come before the first
        // ASSERT: returning early with a thread still joinable would end the program.
        for (std::thread &t : writers)
            t.join();
        for (size_t n = 1; n <= 8; ++n)
            ASSERT_EQ(results[n - 1].status, 0)
                << "round " << round << ", writer " << n << ": " << results[n - 1].err;
        // Eight exit codes of 0 are not enough, since a writer that saved over another's class
        // would report success too.
        ASSERT_EQ(ClassWords(dir / "kiv.rep"), all) << "round " << round;
    }
}

// The tool with each file call of its load-change-save failing in turn: it says so, exits 3,
// and the file is as it was, byte for byte. Once with the lock file there, once without.
TEST_F(Kivrep, EveryFailingCallOfASaveLeavesTheFileAndSaysSo) {
    ASSERT_EQ(Run({"init", "kiv.rep"}).status, 0);
    ASSERT_EQ(Run({"register", "kiv.rep", Addon("addon_class_1")}).status, 0);
    const Bytes old = ReadFile(dir / "kiv.rep");
    // KIV_KIVREP_FAULTY is a build of the tool that obeys two variables from its environment:
    // KIV_FAULT_RECORD names a file to list its calls in, KIV_FAULT_AT gives the number of the
    // call to fail.
    const std::vector<std::string> args = {KIV_KIVREP_FAULTY, "register", "kiv.rep",
                                           Addon("addon_class_2")};
    // The calls are recorded anew for each mode, since the presence of the lock file may change
    // them. The first pass relies on the lock file left by the commands above, as start() only
    // ever removes it.
    for (bool lockFileThere : {true, false}) {
        const std::string mode = lockFileThere ? "lock file there, " : "no lock file yet, ";
        // Puts the file back to class 1 alone, so each run faces the same work and the call
        // numbers from the recording still fit.
        auto start = [&] {
            WriteFile(dir / "kiv.rep", old);
            if (!lockFileThere)
                fs::remove(dir / "kiv.rep.lock");
        };
        start();
        const std::string record = (dir / "calls.txt").string();
        ::setenv("KIV_FAULT_RECORD", record.c_str(), 1);
        // An undisturbed run, which gives both the list of calls and the bytes of a good save. The
        // variable is in force for this one child only.
        ChildProcess::Result r = ChildProcess::Run(args, "", dir.string());
        ::unsetenv("KIV_FAULT_RECORD");
        ASSERT_EQ(r.status, 0) << mode << r.err;
        const Bytes saved = ReadFile(dir / "kiv.rep");
        ASSERT_EQ(ClassWords(dir / "kiv.rep"), (std::set<uint32_t>{1, 2}));
        std::vector<std::string> calls;
        {
            std::ifstream in(record);
            for (std::string line; std::getline(in, line);)
                calls.push_back(line);
        }
        fs::remove(record);
        // Guards the loop below, which would pass without checking anything if the recording came
        // out empty.
        ASSERT_GE(calls.size(), 10u);
        // The tool's own lock comes first; the save's lock is that one again.
        const size_t flock = size_t(std::find(calls.begin(), calls.end(), "flock") - calls.begin());
        // find() gives the end, and so calls.size(), when no such call was made; everything below
        // needs a real position.
        ASSERT_LT(flock, calls.size());
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "flock"), 1) << mode << "one lock taken";

        for (size_t i = 0; i < calls.size(); ++i) {
            const std::string what = mode + "call " + std::to_string(i) + " (" + calls[i] + ")";
            start();
            ::setenv("KIV_FAULT_AT", std::to_string(i).c_str(), 1);
            r = ChildProcess::Run(args, "", dir.string());
            ::unsetenv("KIV_FAULT_AT");
            const Bytes now = ReadFile(dir / "kiv.rep");
            // Some calls may fail without spoiling the save. If the tool then reports success, the
            // file must hold the full new contents; if it reports failure, it is held to the same
            // rules as the rest. No third outcome is allowed.
            if (fault::MaySucceedDespite(calls[i]) && r.status == 0) {
                EXPECT_EQ(now, saved) << what;
                continue;
            }
            EXPECT_EQ(r.status, 3) << what << ": " << r.err;
            // The flock call itself still belongs to locking. With flock at 2, a failure of calls
            // 0 to 2 must speak of the lock, and one from 3 on of the save.
            const char *says = i <= flock ? "kiv.rep: cannot be locked for writing"
                                          : "kiv.rep: could not be saved; left as it was";
            EXPECT_NE(r.err.find(says), std::string::npos) << what << ": " << r.err;
            EXPECT_EQ(r.out.find("saved,"), std::string::npos) << what << ": " << r.out;
            EXPECT_EQ(now, old) << what << ": the old file, byte for byte";
        }
    }
}

// A full file system, really: a small tmpfs, where the sandbox lets root mount one.
TEST_F(Kivrep, AFullFileSystemFailsTheSaveAndSaysSo) {
    const fs::path mnt = dir / "small";
    SmallFileSystem small(mnt, "256k");
    if (!small.Mounted())
        GTEST_SKIP() << small.Why() << "; the fault table's full disk stands in (persist_tests)";
    const fs::path rep = mnt / "kiv.rep";
    ASSERT_EQ(Run({"init", rep.string()}).status, 0);
    ASSERT_EQ(Run({"register", rep.string(), Addon("addon_class_1")}).status, 0);
    // Class 1 is saved while there is still room, so the failing save has a real file to lose.
    const Bytes old = ReadFile(rep);
    small.Fill();
    ChildProcess::Result r = Run({"register", rep.string(), Addon("addon_class_2")});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("could not be saved; left as it was"), std::string::npos) << r.err;
    // The system's own reason must reach the user, not just the fact that saving failed.
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(rep), old);
    // A save that ran out of room must clear away what it had begun to write; only the repository,
    // its lock file and the filler may remain.
    for (auto &e : fs::directory_iterator(mnt))
        EXPECT_TRUE(e.path().filename() == "kiv.rep" || e.path().filename() == "kiv.rep.lock" ||
                    e.path().filename() == "filler")
            << e.path() << " left behind";
    small.Unfill();
    // The very command that failed now succeeds, so the failure left nothing behind that blocks a
    // later save.
    EXPECT_EQ(Run({"register", rep.string(), Addon("addon_class_2")}).status, 0);
    EXPECT_EQ(ClassWords(rep), (std::set<uint32_t>{1, 2}));
}

} // namespace
