//===- tests/persist/RepositoryTest.cpp - Repository files: loading, editing, saving -===//
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "kiv/persist/FlatCheck.h"
#include "kiv/persist/GRepository.h"
#include "kiv/persist/reGComponent.h"
#include "tests/persist/PersistTestSupport.h"
#include "tests/support/FaultyFileCalls.h"

using namespace persist_test;
namespace fs = std::filesystem;

namespace {

// Four little-endian words: the tag "SUPP", the header size 16, the entry count 0 and the offset
// 16 at which entries start.
const char kEmptyFile[] = "53 55 50 50 10 00 00 00 00 00 00 00 10 00 00 00";

// The count word is 1, and the entry's 80-byte map follows the 16-byte header directly, so the
// whole file is 96 bytes. The entry's own offsets count from its start and not from the start of
// the file.
const char kOnePlainEntry[] = // a plain entry with type 0 and empty texts
    "53 55 50 50 10 00 00 00 01 00 00 00 10 00 00 00"
    "50 00 00 00 03 00 00 00 14 00 00 00 2A 00 00 00"
    "3D 00 00 00 54 59 50 45 49 4E 54 20 04 01 00 00"
    "00 26 00 00 00 00 00 00 00 00 50 41 54 48 53 54"
    "52 20 01 01 00 00 00 3C 00 00 00 00 00 4D 49 4D"
    "45 53 54 52 20 01 01 00 00 00 4F 00 00 00 00 00";

// A component entry as the core looks it up: kind 1, empty PATH and MIME.
void Describe(reGComponent &c, uint32_t lastWord, const char *image) {
    c.componentId = SampleId();
    // The id is part of the key, so components with different last words are separate entries,
    // while the same word with another image names the same entry.
    c.componentId.words[3] = lastWord;
    // The text is borrowed, not copied. The caller must keep it alive and unchanged until the
    // component has been added.
    c.mdnmText = reinterpret_cast<unsigned char *>(const_cast<char *>(image));
    c.frnmText = reinterpret_cast<unsigned char *>(const_cast<char *>("friendly"));
    c.vridText = reinterpret_cast<unsigned char *>(const_cast<char *>("1.0"));
}

class Repository : public TempDirTest {
protected:
    // A file with a plain entry and two components, written by the repository itself.
    Bytes SampleFile() {
        // The repository saves when it is destroyed, so the file is read after the inner scope
        // closes. The order of the additions is the order in the file: the plain entry at 16, a at
        // 96 and b at 306. DamagedFilesFailInitAndAreLeftAlone relies on it for its offsets.
        std::string p = PathOf("sample.rep");
        {
            GRepository r;
            EXPECT_TRUE(r.Init(GString(p.c_str()), true, false));
            GRepositoryEntry plain(0, "", "");
            reGComponent a, b;
            Describe(a, 1, "/images/a.so");
            Describe(b, 2, "/images/b.so");
            EXPECT_TRUE(r + plain);
            EXPECT_TRUE(r + a);
            EXPECT_TRUE(r + b);
        }
        Bytes bytes = ReadFile(p);
        fs::remove(p);
        return bytes;
    }

    // The directory iterator holds a descriptor of its own that is counted too, so the number is
    // good for comparing two calls and not as an absolute count.
    static int OpenDescriptors() {
        int n = 0;
        for (auto &e : fs::directory_iterator("/proc/self/fd"))
            (void)e, ++n;
        return n;
    }
};

} // namespace

TEST_F(Repository, CreatingAMissingFileWritesTheEmptyHeaderOnDestruction) {
    std::string p = PathOf("new.rep");
    {
        // The scope ends the repository's life before the file is read again: Init leaves zero
        // bytes on disk, and the destructor writes the 16-byte header.
        GRepository r;
        ASSERT_TRUE(r.Init(GString(p.c_str()), true, false));
        ASSERT_TRUE(fs::exists(p));
        EXPECT_EQ(fs::file_size(p), 0u) << "nothing is written before a save";
        EXPECT_EQ(r.GetEntries(), 0u);
        EXPECT_STREQ(r.GetFileName().c_str(), p.c_str());
        GRepositoryFileHeader h;
        r.GetRepositoryFileHeader(h);
        EXPECT_EQ(h.tag, Id2Int("SUPP"));
        EXPECT_EQ(h.headerSize, 16u);
        EXPECT_EQ(h.entriesOffset, 16u);
    }
    EXPECT_EQ(ReadFile(p), Hex(kEmptyFile));
}

TEST_F(Repository, MissingFileWithoutCreateIsNotMade) {
    std::string p = PathOf("missing.rep");
    GRepository r;
    EXPECT_FALSE(r.Init(GString(p.c_str()), false, false));
    EXPECT_FALSE(fs::exists(p));
    GRepositoryEntry e(0, "", "");
    // After a failed Init the repository counts as not loaded, so additions and saves are refused
    // and cannot bring the file into being.
    EXPECT_FALSE(r + e);
    EXPECT_FALSE(r.Write());
}

// A file object once told to create remembers it; the repository must not pass that on.
TEST_F(Repository, ACreatingInitDoesNotMakeLaterInitsCreate) {
    GRepository r;
    ASSERT_TRUE(r.Init(GString(PathOf("first.rep").c_str()), true, false));
    EXPECT_FALSE(r.Init(GString(PathOf("second.rep").c_str()), false, false));
    EXPECT_FALSE(fs::exists(PathOf("second.rep")));
}

TEST_F(Repository, ZeroByteFileFailsAndIsKept) {
    std::string p = PathOf("empty.rep");
    WriteFile(p, {});
    // The create flag concerns a missing file. One that exists with zero bytes is loaded like any
    // other and fails on its header, with either value of the flag.
    for (bool create : {false, true}) {
        GRepository r;
        EXPECT_FALSE(r.Init(GString(p.c_str()), create, false));
        EXPECT_STREQ(r.GetLoadFlaw().reason, "file shorter than its 16-byte header");
    }
    EXPECT_TRUE(fs::exists(p));
    EXPECT_EQ(fs::file_size(p), 0u);
}

TEST_F(Repository, HeaderOnlyFileIsAnEmptyRepository) {
    std::string p = PathOf("header.rep");
    WriteFile(p, Hex(kEmptyFile));
    GRepository r;
    ASSERT_TRUE(r.Init(GString(p.c_str()), false, false));
    EXPECT_EQ(r.GetEntries(), 0u);
    EXPECT_EQ(r[0], nullptr);
    // A loaded repository without children gives an empty list; null is the answer when nothing is
    // loaded, as after a failed Init.
    ASSERT_NE(r.GetChildren(), nullptr);
    EXPECT_EQ(r.GetChildren()->Size(), 0u);
}

TEST_F(Repository, OnePlainEntryIsWrittenByteForByte) {
    std::string p = PathOf("plain.rep");
    GRepository r;
    ASSERT_TRUE(r.Init(GString(p.c_str()), true, false));
    GRepositoryEntry e(0, "", "");
    ASSERT_TRUE(r + e);
    EXPECT_EQ(r.GetEntries(), 1u);
    EXPECT_EQ(r.GetChildren()->Size(), 0u) << "kind 0 is no child";
    ASSERT_TRUE(r.Write());
    EXPECT_EQ(ReadFile(p), Hex(kOnePlainEntry));
}

TEST_F(Repository, AnUnchangedFileIsWrittenBackByteForByte) {
    Bytes original = SampleFile();
    std::string p = PathOf("copy.rep");
    WriteFile(p, original);
    {
        GRepository r;
        ASSERT_TRUE(r.Init(GString(p.c_str()), false, false));
        EXPECT_EQ(r.GetEntries(), 3u);
        EXPECT_EQ(r.GetChildren()->Size(), 2u);
        ASSERT_TRUE(r.Write());
        EXPECT_EQ(ReadFile(p), original);
    }
    EXPECT_EQ(ReadFile(p), original) << "and again on destruction";
}

TEST_F(Repository, EntriesBehindALargerOffsetAreWrittenRightAfterTheHeader) {
    Bytes original = SampleFile();
    Bytes spaced(original.begin(), original.begin() + 16);
    // Moves the entries from 16 to 40 and fills the 24 bytes between with 0xEE. The loader has to
    // follow entriesOffset to find them, and the save has to drop the gap and set the offset back
    // to 16.
    Put32(spaced, 12, 40);
    spaced.resize(40, 0xEE);
    spaced.insert(spaced.end(), original.begin() + 16, original.end());
    std::string p = PathOf("spaced.rep");
    WriteFile(p, spaced);
    GRepository r;
    ASSERT_TRUE(r.Init(GString(p.c_str()), false, false));
    EXPECT_EQ(r.GetEntries(), 3u);
    ASSERT_TRUE(r.Write());
    EXPECT_EQ(ReadFile(p), original);
    GRepositoryFileHeader h;
    r.GetRepositoryFileHeader(h);
    EXPECT_EQ(h.entriesOffset, 16u) << "the header in memory says what the file says";
}

TEST_F(Repository, AddingReplacesOnEqualKeysAndAddsOtherwise) {
    GRepository r;
    ASSERT_TRUE(r.Init(GString(PathOf("edit.rep").c_str()), true, false));
    reGComponent c;
    Describe(c, 1, "/images/first.so");
    ASSERT_TRUE(r + c);
    ASSERT_EQ(r.GetEntries(), 1u);

    reGComponent same;
    Describe(same, 1, "/images/second.so"); // MDNM is no key
    ASSERT_TRUE(r + same);
    EXPECT_EQ(r.GetEntries(), 1u);
    EXPECT_EQ(r.GetChildren()->Size(), 1u) << "a replacement leaves the children alone";

    reGComponent probe;
    Describe(probe, 1, "");
    // This is a lookup and not an assignment of repositories: with an entry on the right,
    // operator= searches for its keys, fills the entry from the match and returns whether there
    // was one.
    ASSERT_TRUE(r = probe);
    EXPECT_STREQ(reinterpret_cast<const char *>(probe.mdnmText), "/images/second.so");

    // Each variation changes one key and leaves the others equal to those of the first component,
    // so that key alone must make the entry a new one.
    struct Variation {
        const char *what;
        std::function<void(reGComponent &)> change;
    };
    const Variation variations[] = {
        {"COMP", [](reGComponent &e) { e.componentId.words[0] ^= 0xFF; }},
        {"PATH", [](reGComponent &e) { e.path = "elsewhere"; }},
        {"MIME", [](reGComponent &e) { e.mime = "x/y"; }},
    };
    // Counts entries and children alike, since the repository holds nothing but components up to
    // the end of the loop, where it has reached 4.
    unsigned long expected = 1;
    for (const Variation &v : variations) {
        SCOPED_TRACE(v.what);
        reGComponent other;
        Describe(other, 1, "/images/other.so");
        v.change(other);
        ASSERT_TRUE(r + other);
        EXPECT_EQ(r.GetEntries(), ++expected);
        EXPECT_EQ(r.GetChildren()->Size(), expected);
    }
    // PATH and MIME are empty here as in the first component, which leaves TYPE, 0 against 1, as
    // the difference. The entry count goes to 5 while the children stay at 4.
    GRepositoryEntry plain(0, "", "");
    ASSERT_TRUE(r + plain) << "a plain entry differs in TYPE";
    EXPECT_EQ(r.GetEntries(), expected + 1);
}

TEST_F(Repository, RemovingTakesTheEntryOutOfBothLists) {
    GRepository r;
    ASSERT_TRUE(r.Init(GString(PathOf("remove.rep").c_str()), true, false));
    reGComponent a, b;
    Describe(a, 1, "/a.so");
    Describe(b, 2, "/b.so");
    GRepositoryEntry plain(0, "", "");
    ASSERT_TRUE(r + a);
    // The plain entry stands between the two components, so positions in the entry list and in the
    // child list differ: once a is gone, b is entry 1 but child 0.
    ASSERT_TRUE(r + plain);
    ASSERT_TRUE(r + b);
    ASSERT_EQ(r.GetChildren()->Size(), 2u);

    ASSERT_TRUE(r - a);
    EXPECT_EQ(r.GetEntries(), 2u);
    ASSERT_EQ(r.GetChildren()->Size(), 1u);
    EXPECT_EQ((*r.GetChildren())[0], r[1]) << "b stays a child";
    EXPECT_FALSE(r == a);
    EXPECT_TRUE(r == b);
    EXPECT_FALSE(r - a) << "already gone";

    GRepositoryEntry *stored = r[0];
    ASSERT_NE(stored, nullptr);
    // The argument is the very object being removed, so the operator must not use it any more once
    // the entry has been deleted.
    ASSERT_TRUE(r - *stored) << "a stored entry can name itself";
    EXPECT_EQ(r.GetEntries(), 1u);
}

TEST_F(Repository, LookupFillsTheProbeOrLeavesItAlone) {
    Bytes file = SampleFile();
    std::string p = PathOf("lookup.rep");
    WriteFile(p, file);
    GRepository r;
    ASSERT_TRUE(r.Init(GString(p.c_str()), false, true));
    reGComponent probe;
    probe.componentId = SampleId();
    probe.componentId.words[3] = 2;
    ASSERT_TRUE(r = probe);
    EXPECT_STREQ(reinterpret_cast<const char *>(probe.mdnmText), "/images/b.so");
    EXPECT_STREQ(reinterpret_cast<const char *>(probe.frnmText), "friendly");

    reGComponent missing;
    missing.componentId = SampleId();
    missing.componentId.words[3] = 3;
    // The probe carries a text of its own, so that a failed lookup which cleared or overwrote the
    // members would show.
    missing.mdnmText = reinterpret_cast<unsigned char *>(const_cast<char *>("mine"));
    EXPECT_FALSE(r = missing);
    EXPECT_STREQ(reinterpret_cast<const char *>(missing.mdnmText), "mine");
    EXPECT_EQ(missing.type, 1u) << "Reset ran before the search";
    // A component's map has seven records: TYPE, PATH, MIME, COMP, FRNM, VRID and MDNM. They are
    // there although nothing was found, because the probe is synced before the search.
    EXPECT_EQ(missing.GetNumAttributes(), 7u);

    EXPECT_TRUE(r == probe);
    EXPECT_FALSE(r == missing);
}

TEST_F(Repository, UnloadedRepositoryRefusesEverything) {
    GRepository r, loaded;
    ASSERT_TRUE(loaded.Init(GString(PathOf("x.rep").c_str()), true, false));
    reGComponent c;
    EXPECT_FALSE(r + c);
    EXPECT_FALSE(r - c);
    EXPECT_FALSE(r == c);
    EXPECT_FALSE(r = c);
    EXPECT_FALSE(r.Write());
    EXPECT_FALSE(r.Reset(true));
    EXPECT_EQ(r[0], nullptr);
    r = loaded;
    EXPECT_EQ(r.GetEntries(), 0u);
    ASSERT_TRUE(loaded + c);
    // The source was never loaded, so the assignment has to return without clearing the target,
    // which keeps the entry added just before.
    loaded = r;
    EXPECT_EQ(loaded.GetEntries(), 1u) << "an unloaded source changes nothing";
}

TEST_F(Repository, ReadOnlyRepositoryNeverWrites) {
    Bytes file = SampleFile();
    std::string p = PathOf("ro.rep");
    WriteFile(p, file);
    {
        GRepository r;
        ASSERT_TRUE(r.Init(GString(p.c_str()), false, true));
        EXPECT_TRUE(r.ReadOnly());
        reGComponent extra;
        Describe(extra, 9, "/extra.so");
        // Read-only concerns the file and not the entries in memory: the addition succeeds and
        // makes 3 + 1 = 4, while Write and the saving Reset refuse.
        ASSERT_TRUE(r + extra);
        EXPECT_FALSE(r.Write());
        EXPECT_FALSE(r.Reset(true));
        EXPECT_EQ(r.GetEntries(), 4u) << "a refused Reset leaves it loaded";
    }
    // Read after the scope has closed, so this also covers the destructor, which must not save the
    // added entry either.
    EXPECT_EQ(ReadFile(p), file);
    GRepository r;
    r.SetCreate(true);
    // A repository that has not been through Init refuses to create a file even with the create
    // flag set.
    EXPECT_FALSE(r.Create());
}

TEST_F(Repository, ResetSavesThenUnloadsOrReloads) {
    std::string p = PathOf("reset.rep");
    GRepository r;
    ASSERT_TRUE(r.Init(GString(p.c_str()), true, false));
    reGComponent c;
    Describe(c, 1, "/c.so");
    ASSERT_TRUE(r + c);
    // With false, Reset saves and then loads the file again, so the entry found below has made the
    // trip through the disk. With true it saves and leaves the repository unloaded.
    ASSERT_TRUE(r.Reset(false));
    EXPECT_EQ(r.GetEntries(), 1u);
    reGComponent probe;
    Describe(probe, 1, "");
    ASSERT_TRUE(r = probe) << "loaded again from the saved file";
    EXPECT_STREQ(reinterpret_cast<const char *>(probe.mdnmText), "/c.so");

    ASSERT_TRUE(r.Reset(true));
    EXPECT_FALSE(r == probe) << "unloaded";
    EXPECT_EQ(r[0], nullptr);
    // A second repository reads the file, because r can no longer tell what the saving Reset
    // wrote.
    GRepository check;
    ASSERT_TRUE(check.Init(GString(p.c_str()), false, true));
    EXPECT_EQ(check.GetEntries(), 1u);
}

TEST_F(Repository, AssigningRepositories) {
    Bytes file = SampleFile();
    std::string a = PathOf("a.rep"), b = PathOf("b.rep");
    WriteFile(a, file);
    GRepository source, target;
    ASSERT_TRUE(source.Init(GString(a.c_str()), false, true));
    ASSERT_TRUE(target.Init(GString(b.c_str()), true, false));
    GRepositoryEntry plain(0, "only", "in target");
    ASSERT_TRUE(target + plain);

    // The source's entries replace those of target, and its read-only state comes with them.
    // Target was opened for writing on b.rep but refuses to save from here on, although it keeps
    // that file name.
    target = source;
    EXPECT_EQ(target.GetEntries(), 3u);
    EXPECT_EQ(target.GetChildren()->Size(), 2u);
    EXPECT_TRUE(target.ReadOnly()) << "readOnly comes along";
    EXPECT_STREQ(target.GetFileName().c_str(), b.c_str()) << "the file name stays";
    EXPECT_FALSE(target == plain);
    // Different pointers with equal bytes show that the entries are copied. Shared ones would be
    // deleted twice, once by each repository.
    ASSERT_NE(target[1], source[1]);
    EXPECT_EQ(Of(target[1]->GetBuffer(), target[1]->GetBufferSize()),
              Of(source[1]->GetBuffer(), source[1]->GetBufferSize()));

    GRepository &same = target;
    target = same;
    EXPECT_EQ(target.GetEntries(), 3u) << "assigned to itself, nothing changes";
    EXPECT_EQ(target.GetChildren()->Size(), 2u);
    ASSERT_NE(target[2], nullptr);
    EXPECT_EQ(target[2]->type, 1u);
}

TEST_F(Repository, IndexingPastTheEndGivesNull) {
    std::string p = PathOf("index.rep");
    WriteFile(p, SampleFile());
    GRepository r;
    ASSERT_TRUE(r.Init(GString(p.c_str()), false, true));
    ASSERT_NE(r[2], nullptr);
    EXPECT_EQ(r[2]->type, 1u);
    EXPECT_EQ(r[3], nullptr);
    // The largest index catches a bounds check written as index + 1, which would wrap to 0 and let
    // it through.
    EXPECT_EQ(r[~0ul], nullptr);
}

TEST_F(Repository, InitAgainDropsWhatWasLoaded) {
    std::string a = PathOf("a.rep"), b = PathOf("b.rep");
    WriteFile(a, SampleFile());
    WriteFile(b, Hex(kOnePlainEntry));
    GRepository r;
    ASSERT_TRUE(r.Init(GString(a.c_str()), false, true));
    // The second Init must empty both lists before it loads: three entries and two children from
    // the first file would otherwise stay beside the single plain entry.
    ASSERT_TRUE(r.Init(GString(b.c_str()), false, true));
    EXPECT_EQ(r.GetEntries(), 1u);
    EXPECT_EQ(r.GetChildren()->Size(), 0u);
}

// A save goes to a file beside the old one; when that cannot be made, the old file stays.
TEST_F(Repository, AFailedSaveLeavesTheOldFileWhole) {
    Bytes file = SampleFile();
    std::string p = PathOf("keep.rep");
    WriteFile(p, file);
    GRepository r;
    ASSERT_TRUE(r.Init(GString(p.c_str()), false, false));
    GRepositoryEntry plain(0, "new", "");
    ASSERT_TRUE(r + plain);
    // Every name the save may pick is taken by a folder, so the temporary file cannot be made.
    std::string temp = p + ".kivsave-0000000000000001.tmp";
    fs::create_directory(temp);
    {
        fault::Scope names;
        // Fixes the number the save puts into its temporary name to 1, which matches the folder
        // made above. The plan holds until the scope closes.
        fault::plan().names = {1};
        EXPECT_FALSE(r.Write());
        EXPECT_EQ(ReadFile(p), file);
        // Reset saves before it unloads, so the failed save has to stop it. The entries stay in
        // memory, and the Write after this block can still store them.
        EXPECT_FALSE(r.Reset(true));
        EXPECT_EQ(ReadFile(p), file);
    }
    fs::remove(temp);

    ASSERT_TRUE(r.Write()) << "still loaded, and the next save works";
    Bytes saved = ReadFile(p);
    // Offset 8 is the header's entry count: three entries from the sample file and the one added
    // here.
    EXPECT_EQ(Get32(saved, 8), 4u);
    std::vector<std::string> names;
    // Lock files are left out of the list because the save leaves one beside the repository on
    // purpose; it is checked for separately below.
    for (auto &e : fs::directory_iterator(dir))
        if (e.path().extension() != ".lock")
            names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"keep.rep"}) << "no temporary file left behind";
    EXPECT_TRUE(fs::exists(p + ".lock"));
}

TEST_F(Repository, SavingLeavesNoFileOpenAndKeepsThePermissions) {
    std::string p = PathOf("fd.rep");
    WriteFile(p, SampleFile());
    ::chmod(p.c_str(), 0640);
    // The baseline is taken before the repository exists. Each comparison follows a completed
    // operation, so a descriptor left open by it shows as a higher count.
    int before = OpenDescriptors();
    {
        GRepository r;
        ASSERT_TRUE(r.Init(GString(p.c_str()), false, false));
        EXPECT_EQ(OpenDescriptors(), before) << "closed after loading";
        ASSERT_TRUE(r.Write());
        EXPECT_EQ(OpenDescriptors(), before) << "closed after saving";
        ASSERT_TRUE(r.Reset(false));
        EXPECT_EQ(OpenDescriptors(), before) << "closed after reloading";
        ASSERT_TRUE(r.Init(GString(PathOf("made.rep").c_str()), true, false));
        EXPECT_EQ(OpenDescriptors(), before) << "closed after creating";
    }
    // Saving puts a newly made file in the place of the old one, so the mode 0640 survives only if
    // the save carries it over. The mask removes the file type bits from st_mode.
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Every damaged file fails Init, names its damage and offset, and stays byte for byte as it
// was, even with create true and through the repository's destruction.
TEST_F(Repository, DamagedFilesFailInitAndAreLeftAlone) {
    const Bytes sound = SampleFile();
    // The first entry is the 80-byte plain one, so second is 16 + 80 = 96, the start of component
    // a.
    const unsigned long first = 16, second = 16 + Get32(sound, 16);
    const unsigned long end = sound.size();
    struct Case {
        const char *what;
        std::function<void(Bytes &)> damage;
        const char *reason;
        unsigned long offset;
    };
    // Inside a component the records start at 36 (TYPE), 58 (PATH), 77 (MIME) and 96 (COMP). In a
    // record the count is at 9, dataOffset at 13 and the payload at 18, so second + 77 + 18 is the
    // closing zero of MIME. The huge values test the arithmetic: 8 + 4 * 0x7FFFFFFF wraps to 4 in
    // 32 bits, and would then look like a table that fits.
    const Case cases[] = {
        {"ten bytes", [](Bytes &b) { b.resize(10); }, "file shorter than its 16-byte header", 0},
        {"other tag", [](Bytes &b) { b[0] = 'X'; }, "tag is not \"SUPP\"", 0},
        {"headerSize 20", [](Bytes &b) { Put32(b, 4, 20); }, "headerSize is not 16", 4},
        {"entriesOffset 15", [](Bytes &b) { Put32(b, 12, 15); }, "entriesOffset inside the header",
         12},
        {"entriesOffset past the end", [&](Bytes &b) { Put32(b, 12, uint32_t(end + 1)); },
         "entriesOffset past the end of the file", 12},
        {"entry length 4", [](Bytes &b) { Put32(b, 16, 4); }, "entry length below 8", first},
        {"entry length 0", [](Bytes &b) { Put32(b, 16, 0); }, "entry length below 8", first},
        {"entry past the end", [](Bytes &b) { Put32(b, 16, 0xFFFFFFFF); },
         "entry reaches past the end of the file", first},
        {"last entry cut short", [](Bytes &b) { b.pop_back(); },
         "entry reaches past the end of the file", 0 /* set below */},
        {"entryCount beyond the entries", [](Bytes &b) { Put32(b, 8, 4); },
         "fewer entries in the file than entryCount", end},
        {"entryCount beyond, with stray bytes",
         [](Bytes &b) {
             // Two stray bytes cannot hold the 4-byte length of a fourth entry. The flaw is
             // therefore the missing entry, reported at the end of the third, and not a bad
             // length.
             Put32(b, 8, 4);
             b.push_back(9);
             b.push_back(9);
         },
         "fewer entries in the file than entryCount", end},
        {"entryCount at its maximum", [](Bytes &b) { Put32(b, 8, 0xFFFFFFFF); },
         "fewer entries in the file than entryCount", end},
        {"record offset in the header", [&](Bytes &b) { Put32(b, first + 8, 4); },
         "record not where the one before it ends", first + 8},
        {"dataOffset into the next entry", [&](Bytes &b) { Put32(b, second + 36 + 13, 5000); },
         "dataOffset not right after its record header", second + 36 + 13},
        {"text without its zero", [&](Bytes &b) { b[second + 77 + 18] = 'x'; },
         "\"STR \" payload without its terminating zero", second + 77 + 18},
        {"record count overflowing the entry", [&](Bytes &b) { Put32(b, second + 4, 0x7FFFFFFF); },
         "offset table past the end of the map", second + 4},
        {"payload count overflowing", [&](Bytes &b) { Put32(b, second + 96 + 9, 0xFFFFFFFF); },
         "payload past the end of the map", second + 96 + 9},
    };
    std::string p = PathOf("damaged.rep");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = sound;
        c.damage(bytes);
        unsigned long offset = c.offset;
        // The last entry starts after the first two, at 16 + 80 + 210 = 306. The flaw is reported
        // there, where its length stands, and not at the end of the file where the byte is
        // missing.
        if (std::string(c.what) == "last entry cut short")
            offset = 16 + Get32(sound, 16) + Get32(sound, second);
        WriteFile(p, bytes);
        {
            GRepository r;
            // Create is true on purpose: a damaged file exists, so it must not be treated as
            // missing and replaced by an empty one.
            EXPECT_FALSE(r.Init(GString(p.c_str()), true, false));
            EXPECT_STREQ(r.GetLoadFlaw().reason, c.reason);
            EXPECT_EQ(r.GetLoadFlaw().offset, offset);
            EXPECT_EQ(r.GetChildren(), nullptr) << "nothing is kept";
            EXPECT_EQ(r.GetEntries(), 0u);
            reGComponent probe;
            EXPECT_FALSE(r == probe);
            EXPECT_FALSE(r.Write());
        }
        // Compared after the repository is gone, so a save from its destructor would be noticed as
        // well.
        EXPECT_EQ(ReadFile(p), bytes);

        GFlaw flaw;
        EXPECT_FALSE(CheckRepositoryImage(bytes.data(), bytes.size(), &flaw))
            << "the check a tool uses finds the same";
        // Loader and checker must agree on the reason and on the offset, so a change to the rules
        // of one has to reach the other.
        EXPECT_STREQ(flaw.reason, c.reason);
        EXPECT_EQ(flaw.offset, offset);
    }
    // The flaw pointer is optional; null is passed here with a sound image.
    EXPECT_TRUE(CheckRepositoryImage(sound.data(), sound.size(), nullptr));
}

// Saving stages the file in blocks; entries larger than a block, and many small ones across
// block ends, must come out whole and in order.
TEST_F(Repository, LargeAndManyEntriesSurviveASave) {
    std::string p = PathOf("large.rep");
    // The path is 3 * 1024 * 1024 = 3145728 characters, all in one entry.
    std::string big(3u << 20, 'x'), image(30000, 'i');
    {
        GRepository r;
        ASSERT_TRUE(r.Init(GString(p.c_str()), true, false));
        GRepositoryEntry large(0, big.c_str(), "");
        ASSERT_TRUE(r + large);
        for (uint32_t i = 0; i < 100; ++i) { // 3 MB of components, crossing block ends
            reGComponent c;
            // The same buffer serves all the components, and its first character changes with each
            // round. The repository must have copied the text by the time the addition returns, or
            // earlier entries would change with it.
            image[0] = char('0' + i % 10);
            Describe(c, i, image.c_str());
            ASSERT_TRUE(r + c) << i;
        }
    }
    GRepository r;
    ASSERT_TRUE(r.Init(GString(p.c_str()), false, true));
    ASSERT_EQ(r.GetEntries(), 101u);
    EXPECT_EQ(r[0]->path.Size(), big.size());
    // Takes the first, one from the middle and the last of the components; their images begin with
    // '0', '4' and '9', so an entry mixed up with one of the others would show.
    for (uint32_t i : {0u, 34u, 99u}) {
        reGComponent probe;
        Describe(probe, i, "");
        ASSERT_TRUE(r = probe) << i;
        image[0] = char('0' + i % 10);
        EXPECT_STREQ(reinterpret_cast<const char *>(probe.mdnmText), image.c_str());
    }
}
