//===- tests/tools/KivrepListTest.cpp - What list and check show of odd, many and damaged entries ---===//
// The listing is read straight from the file's bytes: these pin down what it shows (and the
// lines the entries' records write on the way) for every kind of record a sound file may hold.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/tools/ListFixture.h"

namespace fs = std::filesystem;
using namespace listfixture;

namespace {

const std::string kUnread = "Could not reset the data structure.";

std::string Times(int n, const std::string &s) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class KivrepList : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kivrep-list-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "a-folder");
        std::ofstream(dir / "present.so") << "an image";
    }
    void TearDown() override { fs::remove_all(dir); }

    void Write(const std::string &name, const Bytes &b) {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
    }
    ChildProcess::Result Run(std::vector<std::string> args) {
        args.insert(args.begin(), KIV_KIVREP);
        return ChildProcess::Run(args, "", dir.string());
    }

    fs::path dir;
};

// Missing records, records twice, of another type or too short, texts to escape, images present,
// missing, under a file, in a folder that is gone, a folder where a file should be.
TEST_F(KivrepList, OddEntriesShowAsACopyOfEachEntryReadsThem) {
    Write("odd.rep", OddEntries());
    const std::string table =
        R"--(#   kind        class id                                   FRNM                             VRID                           MDNM                     image
0   1           {0x0, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "present"                        "1.0"                          "present.so"             present
1   1           {0x1, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "gone 1"                         "1.0"                          "gone/away/one.so"       missing
2   1           {0x2, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "gone 2"                         "1.0"                          "gone/away/two.so"       missing
3   1           {0x3, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "present again"                  "1.0"                          "present.so"             present
4   1           {0x4, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "under a file"                   "1.0"                          "present.so/x.so"        missing
5   1           {0x5, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "a folder"                       "1.0"                          "a-folder"               missing
6   1           {0x6, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "bare name"                      "1.0"                          "nothere.so"             missing
7   1           {0x7, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "in the folder"                  "1.0"                          "a-folder/missing.so"    missing
8   1           {0x8, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "back in gone"                   "1.0"                          "gone/away/three.so"     missing
9   -           -                                          -                                -                              -                        -
10  0           -                                          "short type"                     -                              -                        -
11  1           -                                          ""                               -                              ""                       -
12  2           {0x0, 0x0, 0x0, 0x0}                       -                                "short id"                     -                        -
13  4294967295  -                                          "first"                          -                              -                        -
14  1           -                                          "quote \x22 and \x5c backslash"  "bell \x07 esc \x1b tab \x09"  "café \xe2\x80\xae.so"  missing
15  -           -                                          -                                -                              "gone/x.so"              missing
16  5           -                                          -                                -                              "ab"                     missing
17  -           {0x9, 0x9, 0x9, 0x9}                       -                                -                              -                        -
)--";
    ChildProcess::Result r = Run({"list", "odd.rep"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Three lines from the load (a short TYPE, a PATH and a MIME that are no text), then five
    // from reading the entries (the short TYPE, a FRNM that is no text, a short COMP, and
    // the PATH and MIME again), each with no line feed, as the records are read.
    EXPECT_EQ(r.out, Times(3, kUnread) + "odd.rep: 18 entries\n" + Times(5, kUnread) + table);
    EXPECT_EQ(r.err, "");

    const std::string checked =
        R"--(#   class id                                   MDNM                     status
0   {0x0, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "present.so"             ok
1   {0x1, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "gone/away/one.so"       image missing
2   {0x2, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "gone/away/two.so"       image missing
3   {0x3, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "present.so"             ok
4   {0x4, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "present.so/x.so"        image missing
5   {0x5, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "a-folder"               image missing
6   {0x6, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "nothere.so"             image missing
7   {0x7, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "a-folder/missing.so"    image missing
8   {0x8, 0x81e811d1, 0xbcdc0000, 0xb4308be9}  "gone/away/three.so"     image missing
9   -                                          -                        no image
10  -                                          -                        no image
11  -                                          ""                       no image
12  {0x0, 0x0, 0x0, 0x0}                       -                        no image
13  -                                          -                        no image
14  -                                          "café \xe2\x80\xae.so"  image missing
15  -                                          "gone/x.so"              image missing
16  -                                          "ab"                     image missing
17  {0x9, 0x9, 0x9, 0x9}                       -                        no image
)--";
    r = Run({"check", "odd.rep"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out,
              Times(3, kUnread) + "odd.rep: sound, 18 entries\n" + Times(5, kUnread) + checked);
    EXPECT_EQ(r.err, "kivrep: odd.rep: 10 entries name an image that is missing (try: kivrep "
                     "unregister odd.rep IMAGE, then register the image where it is now)\n");
}

// Many entries, most naming images in a folder that is gone, some the image that is there, in
// runs and alone: each row says what its own image is, and every column starts where the
// header's does.
TEST_F(KivrepList, ManyEntriesEachTellTheirOwnImage) {
    const unsigned kEntries = 2500;
    auto image = [](unsigned i) {
        if (i % 500 == 7 || i % 500 == 8)
            return std::string("present.so");
        if (i % 700 == 3)
            return "a-folder/c-" + std::to_string(i) + ".so";
        return (i % 2 ? "gone/odd/c-" : "gone/even/c-") + std::to_string(i) + ".so";
    };
    std::vector<Bytes> entries;
    for (unsigned i = 0; i < kEntries; ++i)
        entries.push_back(Component(i, "Component " + std::to_string(i), image(i)));
    Write("many.rep", File(entries));
    std::ofstream(dir / "a-folder" / "c-703.so") << "an image";

    ChildProcess::Result r = Run({"list", "many.rep"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "many.rep: 2500 entries");
    ASSERT_TRUE(std::getline(lines, line));
    const std::string head = line;
    std::vector<size_t> starts;
    for (const char *h : {"#", "kind", "class id", "FRNM", "VRID", "MDNM", "image"}) {
        size_t at = head.find(h, starts.empty() ? 0 : starts.back() + 1);
        ASSERT_NE(at, std::string::npos) << head;
        starts.push_back(at);
    }
    unsigned rows = 0;
    while (std::getline(lines, line)) {
        const unsigned i = rows++;
        ASSERT_GT(line.size(), starts.back()) << line;
        for (size_t c = 1; c < starts.size(); ++c)
            ASSERT_EQ(line.substr(starts[c] - 2, 2), "  ")
                << "row " << i << " column " << c << ": " << line;
        EXPECT_EQ(line.substr(0, starts[1]).find_first_of(' '), std::to_string(i).size()) << line;
        const std::string friendly = "\"Component " + std::to_string(i) + "\"";
        EXPECT_EQ(line.substr(starts[3], friendly.size()), friendly) << line;
        const std::string want = fs::is_regular_file(dir / image(i)) ? "present" : "missing";
        EXPECT_EQ(line.substr(starts[6]), want) << "row " << i << ": " << line;
        EXPECT_EQ(line.substr(starts[5], image(i).size() + 2), "\"" + image(i) + "\"") << line;
    }
    EXPECT_EQ(rows, kEntries);
}

// Damage anywhere stops the listing before a line of it is written, with the byte it is at.
TEST_F(KivrepList, ADamagedEntryListsNothingAndSaysWhere) {
    const Bytes good = Component(1, "one", "present.so");
    Bytes noZero = good;
    noZero[noZero.size() - 1] = 'x'; // the MDNM text loses its zero
    Bytes shortUsed = good;
    Put32(shortUsed, 0, uint32_t(good.size() + 3));
    const unsigned long third = 16 + 2 * good.size(); // where the third entry starts
    struct Case {
        const char *name;
        Bytes file;
        std::string err;
    };
    Bytes fewer = File({good, good, good});
    Put32(fewer, 8, 4);
    const Case cases[] = {
        {"NoZero", File({good, good, noZero, good}),
         "damaged at byte " + std::to_string(third + good.size() - 11) +
             ": \"STR \" payload without its terminating zero"},
        {"PastTheEnd", File({good, good, shortUsed}),
         "damaged at byte " + std::to_string(third) + ": entry reaches past the end of the file"},
        {"FewerThanCounted", fewer,
         "damaged at byte " + std::to_string(16 + 3 * good.size()) +
             ": fewer entries in the file than entryCount"},
    };
    for (const Case &c : cases) {
        Write("bad.rep", c.file);
        for (const char *verb : {"list", "check"}) {
            ChildProcess::Result r = Run({verb, "bad.rep"});
            EXPECT_EQ(r.status, 1) << c.name << " " << verb;
            EXPECT_EQ(r.out, "") << c.name << " " << verb;
            EXPECT_EQ(r.err, "kivrep: bad.rep: " + c.err + "\n") << c.name << " " << verb;
        }
    }
}

// A listing that could not be written is no listing: the status says so.
TEST_F(KivrepList, AListingThatCannotBeWrittenFails) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    Write("odd.rep", OddEntries());
    ChildProcess::Result r = ChildProcess::Run(
        {"/bin/sh", "-c", "exec \"$0\" list odd.rep >/dev/full", KIV_KIVREP}, "", dir.string());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "kivrep: standard output: cannot be written\n");
}

} // namespace
