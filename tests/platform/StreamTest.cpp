//===- tests/platform/StreamTest.cpp - Memory and console streams ------------===//
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdio_ext.h>
#include <string>
#include <unistd.h>

#include "kiv/platform/GMemoryStream.h"
#include "kiv/platform/GOutputFileStream.h"
#include "kiv/platform/GString.h"
#include "kiv/platform/Streams.h"
#include "kiv/platform/ws/WSGMemoryStream.h"

namespace {

const unsigned char *U(const char *s) {
    return reinterpret_cast<const unsigned char *>(s);
}
// This needs a stream that has a buffer. The output console and file streams return null from
// GetBuffer, which must not reach std::string.
std::string Text(const GStreamBase &s) {
    return reinterpret_cast<const char *>(s.GetBuffer());
}

// Feeds standard input from a text for one test, and puts the real one back afterwards.
class StdinFeed {
public:
    explicit StdinFeed(const std::string &text) {
        std::string path = (std::filesystem::temp_directory_path() / "kiv-stdin-XXXXXX").string();
        int fd = mkstemp(path.data());
        EXPECT_GE(fd, 0) << path;
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // Writing left the offset at the end of the file, so without this step the first read
        // would already find the end of input.
        lseek(fd, 0, SEEK_SET);
        // The name can go at once, since the file lives on for as long as a descriptor refers to
        // it. Nothing is left behind even if the test fails.
        unlink(path.c_str());
        // The real input must be duplicated before dup2 replaces descriptor 0, or it could not be
        // restored.
        saved = dup(0);
        // Characters that stdin has already read ahead belong to the old input, and without the
        // purge they would come before the fed text.
        __fpurge(stdin);
        dup2(fd, 0);
        close(fd);
        // An end of file met earlier stays marked in the stream and could stop reads from the new
        // descriptor.
        clearerr(stdin);
    }
    // The same steps in reverse: unread rest of the fed text is dropped before the real descriptor
    // returns, so a later test does not see it.
    ~StdinFeed() {
        __fpurge(stdin);
        dup2(saved, 0);
        close(saved);
        clearerr(stdin);
    }

private:
    int saved;
};

TEST(MemoryStream, AppendsAndMeasures) {
    GMemoryStream s;
    EXPECT_EQ(s.GetBufferSize(), 0u);
    EXPECT_EQ(Text(s), "");
    s << U("abc");
    s << U("");
    s << U("de");
    EXPECT_EQ(Text(s), "abcde");
    EXPECT_EQ(s.GetBufferSize(), 5u);
}

TEST(MemoryStream, GrowsFromTheObjectByDoublingAndFlushesBack) {
    const unsigned long inl = WSGMemoryStream::kInline;
    WSGMemoryStream s;
    // Capacity counts the terminating zero as well, so kInline - 1 characters fill the object
    // exactly.
    std::string text(inl - 1, 'q');
    s << U(text.c_str());
    EXPECT_EQ(s.Capacity(), inl) << "the text and its zero fit the object";
    const unsigned char *inside = s.GetBuffer();
    s << U("r");
    EXPECT_EQ(s.Capacity(), 2 * inl) << "one more character doubles the storage";
    EXPECT_NE(s.GetBuffer(), inside);
    EXPECT_EQ(Text(s), text + "r");
    std::string big(10000, 'z');
    s << U(big.c_str());
    // The stream now holds kInline + 10000 characters, and the 1 is for the terminating zero. The
    // upper limit allows one doubling beyond that need.
    EXPECT_GE(s.Capacity(), 10000 + inl + 1);
    EXPECT_LE(s.Capacity(), 2 * (10000 + inl + 1)) << "grown geometrically, not by blocks";
    EXPECT_EQ(Text(s), text + "r" + big);
    s.flush();
    EXPECT_EQ(s.GetBufferSize(), 0u);
    EXPECT_EQ(Text(s), "");
    EXPECT_EQ(s.Capacity(), inl) << "an emptied stream is back in the object";
    s << U("again");
    EXPECT_EQ(Text(s), "again");
}

// Texts taken from the stream's own buffer, at lengths either side of each growth.
TEST(MemoryStream, AppendsAndAssignsItsOwnText) {
    for (unsigned long n : {1ul, 23ul, 24ul, 46ul, 47ul, 48ul, 95ul, 96ul, 5000ul}) {
        WSGMemoryStream s;
        std::string text(n, 'a');
        // The differing first character marks where each copy begins, so an append at a wrong
        // offset would show.
        text[0] = 'b';
        s << U(text.c_str());
        // The source lies in the buffer that this call may have to replace, so its bytes must
        // still be readable when they are copied.
        s.Append(s.GetBuffer(), s.GetBufferSize());
        EXPECT_EQ(Text(s), text + text) << n;
        // The terminating zero of the new text lands at index n, which is the first byte of the
        // source. The bytes must therefore be moved before the zero is written.
        s.Assign(s.GetBuffer() + n, n); // the second half becomes the whole
        EXPECT_EQ(Text(s), text) << n;
        EXPECT_EQ(s.GetBufferSize(), n);
    }
}

TEST(MemoryStream, ByteReadsStayInsideTheText) {
    GMemoryStream s;
    s << U("abcdef");
    unsigned char buf[8];
    std::memset(buf, '#', sizeof buf);
    s >> GSizeStruct{buf, 4};
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 8), "abcd####");
    std::memset(buf, '#', sizeof buf);
    // The stream keeps a read position: four of six bytes are gone, so this read gets "ef" and
    // leaves the other six marks alone. The read after it finds nothing and writes nothing.
    s >> GSizeStruct{buf, 8}; // only two bytes are left
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 8), "ef######");
    std::memset(buf, '#', sizeof buf);
    s >> GSizeStruct{buf, 8};
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 8), "########") << "nothing left to read";
    s.flush();
    s << U("xy");
    // The reads above had stopped at position 6, past the two characters now held, so this
    // succeeds only because flush reset the position.
    s >> GSizeStruct{buf, 2};
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 2), "xy")
        << "a flush starts reading afresh";
}

TEST(MemoryStream, MadeStreamsAreFreshAndOfTheSameKind) {
    GMemoryStream s;
    s << U("text");
    // MakeStream returns a new object that the caller owns, hence the delete below. It takes over
    // the kind of the stream but not its text.
    GStreamBase *made = s.MakeStream();
    EXPECT_EQ(Text(*made), "");
    *made << U("own");
    EXPECT_EQ(Text(s), "text");
    EXPECT_NE(dynamic_cast<GMemoryStream *>(made), nullptr);
    delete made;
    GStreamBase *console = OutStream.MakeStream();
    EXPECT_NE(dynamic_cast<GOutputConsoleStream *>(console), nullptr);
    delete console;
    // This stream keeps no text: what is written is dropped, and the null buffer is why Text is
    // not used on it.
    GOutputFileStream file(U("ignored.txt"));
    file << U("dropped");
    EXPECT_EQ(file.GetBuffer(), nullptr);
    EXPECT_EQ(file.GetBufferSize(), 0u);
}

TEST(ConsoleStreams, OutputHasNoBufferAndInOutJoinsBoth) {
    EXPECT_EQ(OutStream.GetBuffer(), nullptr);
    EXPECT_EQ(OutStream.GetBufferSize(), 0u);
    testing::internal::CaptureStdout();
    InOutStream << U("to stdout");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout");
    // The feed is created only after the captured output has been fetched, and it lasts to the end
    // of the test. GetBuffer on the joined stream reads a line from it and removes the line feed.
    StdinFeed feed("typed line\n");
    EXPECT_STREQ(reinterpret_cast<char *>(InOutStream.GetBuffer()), "typed line");
}

TEST(ConsoleInput, LinesAreCutAt99AndTheRestDropped) {
    std::string line120(120, 'a');
    std::string line99(99, 'b');
    // Of the 120 characters, 99 are returned and the other 21 are dropped up to the line feed. The
    // line of exactly 99 must take its line feed with it, or an empty line would follow. The last
    // line has no line feed at all.
    StdinFeed feed(line120 + "\n" + line99 + "\nshort\nlast without end");
    struct Want {
        std::string text;
    };
    // The two empty entries at the end stand for reads after the end of input, which give an empty
    // text each time.
    const Want want[] = {{std::string(99, 'a')}, {line99}, {"short"},
                         {"last without end"},   {""},     {""}};
    for (const Want &w : want)
        EXPECT_EQ(std::string(reinterpret_cast<char *>(InStream.GetBuffer())), w.text);
}

TEST(ConsoleInput, CharacterReadsEchoToOutput) {
    StdinFeed feed("xyz rest");
    // The last byte is a guard: three characters are read into the buffer and a terminating zero
    // would overwrite the mark.
    unsigned char buf[4] = {0, 0, 0, '#'};
    testing::internal::CaptureStdout();
    InStream >> GSizeStruct{buf, 3};
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "xyz");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 4), "xyz#")
        << "no terminating zero is added";
}

} // namespace
