//===- tests/platform/FileTest.cpp - Files opened with the engine's flags ----===//
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kiv/platform/GFile.h"

#pragma push_macro("EOF")
#undef EOF

namespace fs = std::filesystem;

namespace {

class FileTest : public testing::Test {
protected:
    // The process id and the test name keep test programs running side by side out of each other's
    // directories. Leftovers under the same name are removed first, so that MissingFileNeedsCreate
    // really starts without its file.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kiv-file-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const char *name) { return (dir / name).string(); }
    void Make(const char *name, const std::string &bytes) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // it, so the bytes are in the file before a test opens it.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Read(const char *name) {
        // Binary mode and raw buffer iterators keep each byte, zeros and white space included,
        // which the comparison after a truncating open relies on.
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir;
};

TEST_F(FileTest, MissingFileNeedsCreate) {
    GFile f;
    EXPECT_FALSE(f.Open(GString(Path("none").c_str()), 0));
    EXPECT_FALSE(fs::exists(Path("none")));
    // The failed open before this must leave no file behind, so the existence check after it
    // proves that the create flag made the file.
    EXPECT_TRUE(f.Open(GString(Path("none").c_str()), GFILE_CREATE));
    EXPECT_TRUE(fs::exists(Path("none")));
    EXPECT_EQ(f.GetFileInfo()->fileSize, 0u);
    EXPECT_TRUE(f.Close());
}

TEST_F(FileTest, FlagsPickTheMode) {
    // What each flag combination does to an existing 10-byte file when 3 bytes are written
    // at position 2 (after a seek) and the file is read back.
    struct Case {
        // Zero is a valid combination and means opening an existing file for reading and writing
        // in place.
        unsigned long flags;
        bool writes;
        // This holds the expected content only for the cases that do not truncate. A C string ends
        // at its first zero byte, so "\0\0abc" would read back as empty, and the loop builds that
        // expectation with an explicit length.
        const char *after;
        // The size is recorded after the open has taken effect, so the truncating cases expect 0
        // instead of 10.
        unsigned long sizeAtOpen;
    };
    const Case cases[] = {
        {0, true, "01abc56789", 10},                // r+: in place
        {GFILE_CREATE, true, "01abc56789", 10},     // r+, file exists
        {GFILE_READ_ONLY, false, "0123456789", 10}, // r: refused
        {GFILE_APPEND, true, "0123456789abc", 10},  // a+: always at the end
        // a+, but the read-only record still refuses writes
        {GFILE_READ_ONLY | GFILE_APPEND, false, "0123456789", 10},
        {GFILE_TRUNCATE, true, "\0\0abc", 0},
        {GFILE_APPEND | GFILE_TRUNCATE, true, "\0\0abc", 0},
    };
    for (const Case &c : cases) {
        // The file is written anew for each case, because the case before may have changed or
        // emptied it.
        Make("f", "0123456789");
        GFile f;
        ASSERT_TRUE(f.Open(GString(Path("f").c_str()), c.flags)) << "flags " << c.flags;
        EXPECT_EQ(f.GetFileInfo()->fileSize, c.sizeAtOpen) << "flags " << c.flags;
        unsigned long pos = 0, done = 0;
        // In an emptied file this position lies past the end, so the write that follows leaves two
        // zero bytes in front of "abc". In append mode the position does not matter for the write.
        EXPECT_TRUE(f.Seek(2, GFILE_SEEK_BEGIN, &pos));
        EXPECT_EQ(f.Write(1, 3, "abc", &done), c.writes) << "flags " << c.flags;
        f.Close();
        std::string want = c.flags & GFILE_TRUNCATE ? std::string("\0\0abc", 5) : c.after;
        EXPECT_EQ(Read("f"), want) << "flags " << c.flags;
    }
}

TEST_F(FileTest, SizesAndPositions) {
    Make("hundred", std::string(100, 'h'));
    GFile f;
    ASSERT_TRUE(f.Open(GString(Path("hundred").c_str()), 0));
    EXPECT_EQ(f.GetFileInfo()->fileSize, 100u);
    // The start value is wrong on purpose, so the 0 expected below must have been stored by
    // CurrPos.
    unsigned long pos = 99;
    EXPECT_TRUE(f.CurrPos(pos));
    EXPECT_EQ(pos, 0u);
    EXPECT_TRUE(f.BOF());
    // The EOF macro of the C library is undefined above and restored at the end of the file.
    // Otherwise the preprocessor would replace the method's name here.
    EXPECT_FALSE(f.EOF());
    EXPECT_TRUE(f.Seek(0, GFILE_SEEK_END, &pos));
    EXPECT_EQ(pos, 100u);
    EXPECT_FALSE(f.EOF()) << "positioning does not set end of file";
    EXPECT_TRUE(f.Seek(15, GFILE_SEEK_BEGIN, &pos));
    // Jump takes an unsigned distance and a flag for the direction, false being backwards: 15 - 10
    // = 5, then 5 + 20 = 25. The relative seek after it takes a signed offset and gives 25 - 5 =
    // 20.
    EXPECT_TRUE(f.Jump(10, false, &pos));
    EXPECT_EQ(pos, 5u);
    EXPECT_TRUE(f.Jump(20, true, &pos));
    EXPECT_EQ(pos, 25u);
    EXPECT_TRUE(f.Seek(-5, GFILE_SEEK_CURRENT, nullptr));
    EXPECT_TRUE(f.CurrPos(pos));
    EXPECT_EQ(pos, 20u);
    // The refused seek must not move the position either, since the read below counts on starting
    // at 20.
    EXPECT_FALSE(f.Seek(0, static_cast<GFILE_SEEK_POS>(7), &pos)) << "no such origin";
    char buf[200];
    unsigned long done = 0;
    // From position 20 of 100 bytes only 80 of the 200 requested items can be read, and running
    // into the end is what sets end of file.
    EXPECT_TRUE(f.Read(1, 200, buf, &done));
    EXPECT_EQ(done, 80u) << "a short read is no failure";
    EXPECT_TRUE(f.EOF());
    EXPECT_TRUE(f.SetEOF());
    f.Close();
    EXPECT_EQ(fs::file_size(Path("hundred")), 100u) << "SetEOF keeps the length";
}

TEST_F(FileTest, WritesRaiseTheSizeOnlyPastTheEnd) {
    GFile f;
    ASSERT_TRUE(f.Open(GString(Path("w").c_str()), GFILE_CREATE));
    unsigned long done = 0;
    // Item size comes before count, and done counts items instead of bytes: one item of 16 bytes
    // gives 1, while the file size grows by 16.
    EXPECT_TRUE(f.Write(16, 1, "0123456789abcdef", &done));
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(f.GetFileInfo()->fileSize, 16u);
    f.Seek(4, GFILE_SEEK_BEGIN, nullptr);
    // These bytes cover positions 4 to 7 and end well before 16, so the recorded size must stay.
    // The count pointer may be null.
    EXPECT_TRUE(f.Write(1, 4, "XXXX", nullptr));
    EXPECT_EQ(f.GetFileInfo()->fileSize, 16u);
    f.Close();
    EXPECT_EQ(Read("w"), "0123XXXX89abcdef");
}

TEST_F(FileTest, ClosedFileRefusesAndInfoStaysReadable) {
    GFile f;
    EXPECT_TRUE(f.Close()) << "nothing open";
    GFileInfo out;
    // A marker value, which shows that the refused call leaves the caller's record untouched.
    out.fileSize = 1234;
    EXPECT_FALSE(f.GetFileInfo(out));
    EXPECT_EQ(out.fileSize, 1234u);
    // The pointer form works without an open file. DirectoryIsPutInFront needs this, as it fills
    // in the record before opening.
    ASSERT_NE(f.GetFileInfo(), nullptr);
    char buf[4];
    unsigned long pos;
    EXPECT_FALSE(f.Read(1, 4, buf, nullptr));
    EXPECT_FALSE(f.Write(1, 4, "abcd", nullptr));
    EXPECT_FALSE(f.CurrPos(pos));
    EXPECT_FALSE(f.Seek(0, GFILE_SEEK_BEGIN, nullptr));
    EXPECT_FALSE(f.BOF());
    EXPECT_FALSE(f.EOF());

    Make("r", "abcd");
    GString name(Path("r").c_str());
    ASSERT_TRUE(f.Open(name, 0));
    EXPECT_STREQ(f.GetFileInfo()->fileName.c_str(), name.c_str());
    // An open by name stores the whole path in fileName and leaves the directory empty.
    EXPECT_EQ(f.GetFileInfo()->directory.Size(), 0u);
    EXPECT_TRUE(f.GetFileInfo(out));
    EXPECT_EQ(out.fileSize, 4u);
    EXPECT_STREQ(out.fileName.c_str(), name.c_str());
    EXPECT_TRUE(f.Close());
    // The same object served a file a moment ago, so this checks that Close really ends access to
    // it.
    EXPECT_FALSE(f.Read(1, 4, buf, nullptr));
}

TEST_F(FileTest, ReopeningClosesTheEarlierFile) {
    Make("a", "first");
    Make("b", "second");
    GFile f;
    ASSERT_TRUE(f.Open(GString(Path("a").c_str()), 0));
    f.Write(1, 1, "F", nullptr); // sits in the stream buffer until the file is closed
    ASSERT_TRUE(f.Open(GString(Path("b").c_str()), 0));
    // Read uses a stream of its own and sees only what has reached the file, so "First" proves
    // that the second Open flushed the pending byte.
    EXPECT_EQ(Read("a"), "First") << "the earlier file was flushed and closed";
    char buf[6];
    unsigned long done = 0;
    f.Read(1, 6, buf, &done);
    EXPECT_EQ(std::string(buf, done), "second");
    f.Close();
}

TEST_F(FileTest, DirectoryIsPutInFront) {
    Make("joined", "x");
    GFile f;
    GFileInfo *info = f.GetFileInfo();
    // The directory brings its own trailing slash. Open joins the two parts and writes the full
    // path back into fileName, which the check below reads through the same pointer.
    info->directory = (dir.string() + "/").c_str();
    info->fileName = "joined";
    ASSERT_TRUE(f.Open(0));
    EXPECT_STREQ(info->fileName.c_str(), Path("joined").c_str());
    f.Close();
    info->structSize = 3; // a record of the wrong size is refused
    EXPECT_FALSE(f.Open(0));
}

// Bytes still in the stream's buffer when the file is closed are written then: a device that
// takes none (ENOSPC from /dev/full) makes the close fail, as a full disk would.
TEST_F(FileTest, CloseFailsWhenTheBufferedBytesCannotBeWritten) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    GFile f;
    // Flags 0 open the existing device for writing without creating or emptying anything.
    ASSERT_TRUE(f.Open(GString("/dev/full"), 0));
    unsigned long done = 0;
    ASSERT_TRUE(f.Write(16, 1, "sixteen bytes...", &done));
    EXPECT_EQ(done, 1u) << "buffered, so the write itself still looks fine";
    EXPECT_FALSE(f.Close()) << "the flush at the close lost them";
    EXPECT_TRUE(f.Close()) << "and the file is closed all the same";
}

} // namespace

#pragma pop_macro("EOF")
