//===- tests/platform/StringTest.cpp - Text forms and string operations ------===//
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kiv/platform/GMemoryStream.h"
#include "kiv/platform/GString.h"
#include "kiv/platform/TextFunctions.h"
#include "tests/support/AddressLimit.h"

namespace {

// Each conversion gets a fresh string, so the result holds nothing but the text of this one value.
template <class T> std::string TextOf(T value) {
    GString s;
    s << value;
    return s.c_str();
}

TEST(StringText, IntegersAndCharacters) {
    EXPECT_EQ(TextOf(true), "true");
    EXPECT_EQ(TextOf(false), "false");
    EXPECT_EQ(TextOf('A'), "A");
    EXPECT_EQ(TextOf(static_cast<unsigned char>(65)), "A");
    // A zero character adds nothing, as it would end the text anyway.
    EXPECT_EQ(TextOf('\0'), "");
    EXPECT_EQ(TextOf(static_cast<short>(-5)), "-5");
    EXPECT_EQ(TextOf(static_cast<unsigned short>(65535)), "65535");
    EXPECT_EQ(TextOf(static_cast<unsigned long>(4294967295u)), "4294967295");
    // The width of unsigned long depends on the platform, so the expected text is worked out
    // instead of written down.
    EXPECT_EQ(TextOf(static_cast<unsigned long>(ULONG_MAX)), std::to_string(ULONG_MAX));
    EXPECT_EQ(TextOf(static_cast<long>(LONG_MIN)), std::to_string(LONG_MIN));
    EXPECT_EQ(TextOf(0L), "0");
    EXPECT_EQ(TextOf(1234567), "1234567");
}

TEST(StringText, FloatsInTheGeneralForm) {
    struct Case {
        double value;
        const char *text;
    };
    // The general form keeps six significant digits and drops trailing zeros. It changes to an
    // exponent from 1e6 upwards and below 0.0001, so 1234567 becomes 1.23457e+06.
    const Case cases[] = {
        {3.0, "3"},           {0.5, "0.5"},
        {-2.25, "-2.25"},     {100000.0, "100000"},
        {1e6, "1e+06"},       {2.5e7, "2.5e+07"},
        {0.00001, "1e-05"},   {0.0001, "0.0001"},
        {0.0, "0"},           {1234567.0, "1.23457e+06"},
        {-1e-300, "-1e-300"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextOf(c.value), c.text) << c.text;
    EXPECT_EQ(TextOf(0.1f), "0.1") << "a float is widened first";
}

TEST(StringText, ItoaRadixes) {
    // The caller supplies the buffer and each call overwrites it, so a result must be compared
    // before the next call.
    unsigned char buf[kIntTextSize];
    EXPECT_STREQ(reinterpret_cast<char *>(itoa(255, buf, 16)), "ff");
    EXPECT_STREQ(reinterpret_cast<char *>(itoa(0, buf, 16)), "0");
    // Only radix 10 writes a minus sign. In radix 16 a negative number appears as its two's
    // complement bits.
    EXPECT_STREQ(reinterpret_cast<char *>(itoa(-1, buf, 16)), "ffffffff") << "32-bit pattern";
    EXPECT_STREQ(reinterpret_cast<char *>(itoa(-42, buf, 10)), "-42");
}

TEST(StringText, Identifiers) {
    GId id = {{1, 2, 3, 4}};
    // The four parts are written in hex without leading zeros.
    EXPECT_EQ(TextOf(id), "{0x1, 0x2, 0x3, 0x4}");
    EXPECT_EQ(TextOf(NULLID), "{0x0, 0x0, 0x0, 0x0}");
    EXPECT_EQ(TextOf(GId_IGInterface), "{0xdd2c0360, 0x81e811d1, 0xbcdc0000, 0xb4308be9}");
}

TEST(StringText, ConversionsFromManyThreadsKeepTheirTexts) {
    // Formatting shares one stream; every thread must still get exactly its own numbers.
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so the counters need no lock, and they are read only
    // after all threads have been joined.
    std::vector<int> bad(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 2000; ++i) {
                // The threads use separate ranges, thread 3 for example 300000 to 301999, so a
                // number that strayed from another thread is recognised.
                long v = t * 100000 + i;
                GString s;
                s << v << " " << static_cast<double>(v) + 0.5;
                std::string want = std::to_string(v) + " ";
                GString f;
                // The double is compared with a second conversion and not with a fixed text,
                // because six digits cannot hold the half of a value such as 300000.5.
                f << static_cast<double>(v) + 0.5;
                // The text must begin with the integer and a space, and what follows must equal
                // the separately formatted double.
                if (std::string(s.c_str()).rfind(want, 0) != 0 ||
                    std::string(s.c_str()).substr(want.size()) != f.c_str())
                    ++bad[static_cast<size_t>(t)];
            }
        });
    for (auto &th : threads)
        th.join();
    for (size_t t = 0; t < 8; ++t)
        EXPECT_EQ(bad[t], 0) << "thread " << t;
}

TEST(StringExtract, WholeTextFromTheStart) {
    GString s("12abc");
    long a = 0, b = 0;
    s >> a;
    // Extraction always parses from the first character, so the second read gives 12 again instead
    // of going on at "abc".
    s >> b;
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 12) << "nothing is consumed";
    struct Case {
        const char *text;
        long asLong;
        unsigned char asUChar;
        char asChar;
    };
    // The character types receive the parsed number and not a character of the text. A number too
    // large for them keeps its low byte: 300 - 256 = 44, and -7 becomes 249 as an unsigned char.
    // Leading blanks are skipped and text without a number gives 0.
    const Case cases[] = {
        {"abc", 0, 0, 0},   {"300", 300, 44, 44},
        {"65", 65, 65, 65}, {"  -7x", -7, static_cast<unsigned char>(-7), -7},
        {"", 0, 0, 0},
    };
    for (const Case &c : cases) {
        GString t(c.text);
        // The targets start at 1, so an expected 0 has to be stored by the extraction.
        long l = 1;
        unsigned char uc = 1;
        char ch = 1;
        t >> l >> uc >> ch;
        EXPECT_EQ(l, c.asLong) << c.text;
        EXPECT_EQ(uc, c.asUChar) << c.text;
        EXPECT_EQ(ch, c.asChar) << c.text;
    }
    GString f("2.5e3z");
    double d = 0;
    f >> d;
    EXPECT_DOUBLE_EQ(d, 2500.0);
    GString huge("99999999999999999999999");
    long h = 0;
    huge >> h;
    EXPECT_EQ(h, LONG_MAX) << "an overlong number saturates";
}

TEST(StringExtract, PointerIdAndString) {
    GString s("hi");
    unsigned char *p = nullptr;
    s >> p;
    // The pointer is the string's own text and not a copy, so the caller must not free it.
    EXPECT_EQ(p, static_cast<unsigned char *>(s));
    GId id = {{5, 6, 7, 8}};
    s >> id;
    EXPECT_EQ(id, (GId{{5, 6, 7, 8}})) << "left unchanged";
    GString t("x");
    // Extracting into another string appends to it instead of replacing its text, hence "xhi".
    s >> t;
    EXPECT_STREQ(t.c_str(), "xhi");
}

TEST(StrCmp, EqualityCodes) {
    struct Case {
        const char *a, *b;
        int result;
    };
    // These results are no sort order. A mismatch gives the number of characters left in the first
    // text from there on: "abc" against "abd" has one left, "xbc" against "abc" has three. If the
    // first text ends early the result is -1, and 0 means equal.
    const Case cases[] = {{"abc", "abd", 1}, {"ab", "abc", -1}, {"", "", 0},
                          {"abc", "abc", 0}, {"xbc", "abc", 3}, {"abcd", "a", 3}};
    for (const Case &c : cases)
        EXPECT_EQ(StrCmp(reinterpret_cast<const unsigned char *>(c.a),
                         reinterpret_cast<const unsigned char *>(c.b)),
                  c.result)
            << c.a << " vs " << c.b;
    EXPECT_TRUE(GString("ab") == GString("ab"));
    EXPECT_FALSE(GString("ab") == GString("ba"));
}

TEST(StringOps, SelfAppendDoubles) {
    GString a("ab");
    // The length to append has to be fixed before writing starts, since the source grows along
    // with the target.
    a += a;
    EXPECT_STREQ(a.c_str(), "abab");
    GString b("ab");
    b << b;
    EXPECT_STREQ(b.c_str(), "abab");
    // Long enough to move the buffer while appending.
    GString c;
    for (int i = 0; i < 3000; ++i)
        c << 'x';
    c += c;
    EXPECT_EQ(c.Size(), 6000u);
}

// A text of n characters that is not the same character throughout.
std::string Sample(unsigned long n) {
    std::string t;
    for (unsigned long i = 0; i < n; ++i)
        t += char('a' + i % 26);
    return t;
}

// Lengths either side of the text kept in the string object and of the first doublings.
const unsigned long kLengths[] = {0, 1, 23, 46, 47, 48, 49, 94, 95, 96, 97, 191, 192, 4095, 4096};

TEST(StringStorage, EveryOperationAroundTheInlineSize) {
    for (unsigned long n : kLengths) {
        const std::string t = Sample(n);
        GString a;
        // Appending one character at a time passes through each growth on the way to n, which a
        // single append would skip.
        for (char c : t)
            a << c;
        ASSERT_EQ(a.Size(), n);
        EXPECT_EQ(std::string(a.c_str()), t) << n;
        GString copy(a);
        // This append may write in place or move the text. In both cases it must not reach the
        // storage of a.
        copy << 'z';
        EXPECT_EQ(std::string(a.c_str()), t) << "copy of " << n << " is independent";
        EXPECT_EQ(std::string(copy.c_str()), t + "z") << n;
        EXPECT_EQ(std::string((a + copy).c_str()), t + t + "z") << n;
        GString self(a);
        self += self;
        EXPECT_EQ(std::string(self.c_str()), t + t) << "a += a at " << n;
        // The string is set back to n characters first, so that this form of self-append meets the
        // same growth as the one above.
        self = a;
        self << self;
        EXPECT_EQ(std::string(self.c_str()), t + t) << "a << a at " << n;
        self = *&self; // through a pointer, as the compiler would refuse the plain form
        EXPECT_EQ(std::string(self.c_str()), t + t) << "a = a at " << n;
        // The handed-out text as the source of an append that moves it (ASan sees a stale read).
        self = a;
        self << static_cast<unsigned char *>(self);
        EXPECT_EQ(std::string(self.c_str()), t + t) << "a << (text of a) at " << n;
        // A later part of the string's own text assigned to it.
        self = static_cast<unsigned char *>(self) + n;
        EXPECT_EQ(std::string(self.c_str()), t) << "a = (second half of a) at " << n;
        GString longer(a);
        // The temporary lives until the end of this statement, so its characters are valid for as
        // long as the assignment reads them.
        longer = (t + t + t).c_str();
        EXPECT_EQ(std::string(longer.c_str()), t + t + t) << n;
        longer = "";
        EXPECT_EQ(longer.Size(), 0u);
    }
}

TEST(StringStorage, HandedOutTextHoldsUntilTheNextChange) {
    GString a("short");
    // The conversion hands out the string's own text without copying, so the pointer is good only
    // until a is changed.
    unsigned char *p = a;
    GString other(a);
    other << Sample(500).c_str(); // another string's change leaves a's text alone
    EXPECT_STREQ(reinterpret_cast<char *>(p), "short");
    unsigned char *q;
    a >> q;
    EXPECT_EQ(q, p) << "extraction hands out the same text";
    a << Sample(500).c_str(); // the text moves out of the object
    // The append may have given the text a new place, so the pointer has to be fetched again
    // before it is used.
    p = a;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p)), "short" + Sample(500));
    a = "x"; // a shorter text: the old pointer is no longer promised anything
    p = a;
    EXPECT_STREQ(reinterpret_cast<char *>(p), "x");
}

// A string bound to a stream still writes to that stream and copies as its kind.
class CountingStream : public GMemoryStream {
public:
    // Declaring this overload hides the inherited ones, which the using-declaration below brings
    // back. The write itself is left to GMemoryStream.
    GStreamBase &operator<<(const unsigned char *text) override {
        ++writes;
        return GMemoryStream::operator<<(text);
    }
    GStreamBase *MakeStream() const override {
        // The count belongs to the stream that was asked. The new stream starts with its own
        // counters at zero.
        ++made;
        return new CountingStream;
    }
    using GStreamBase::operator<<;
    using GMemoryStream::operator=;
    int writes = 0;
    // MakeStream is const, so the counter has to be mutable to be raised there.
    mutable int made = 0;
};

TEST(StringStorage, BoundStringsWriteToTheirStream) {
    GMemoryStream plain;
    // A string made from a stream keeps its text there, so the tests can read the result from the
    // stream itself. The stream is declared first and is therefore destroyed last.
    GString onPlain(plain);
    onPlain << "abc" << 12L;
    EXPECT_STREQ(reinterpret_cast<char *>(plain.GetBuffer()), "abc12");
    // The source text lies in the very stream being written to. It must be appended once, as it
    // was before the call.
    onPlain << onPlain;
    EXPECT_STREQ(reinterpret_cast<char *>(plain.GetBuffer()), "abc12abc12");
    // The copy takes the text so far but gets a stream of its own, so the "!" never reaches plain.
    GString copy(onPlain);
    copy << "!";
    EXPECT_STREQ(reinterpret_cast<char *>(plain.GetBuffer()), "abc12abc12");
    EXPECT_STREQ(copy.c_str(), "abc12abc12!");
    EXPECT_NE(dynamic_cast<GMemoryStream *>(copy.GetStream()), nullptr);
    // Assignment replaces the text inside the bound stream, and the string stays bound to it.
    onPlain = "new";
    EXPECT_STREQ(reinterpret_cast<char *>(plain.GetBuffer()), "new");

    CountingStream counting;
    GString onCounting(counting);
    // The text and the single character each reach the stream as one text write, which gives the
    // count of 2.
    onCounting << "x" << 'y';
    EXPECT_EQ(counting.writes, 2);
    GString made(onCounting);
    EXPECT_EQ(counting.made, 1) << "a copy asks a stream of another kind for a new one";
    EXPECT_NE(dynamic_cast<CountingStream *>(made.GetStream()), nullptr);
    EXPECT_STREQ(made.c_str(), "xy");
    // The sum begins as a copy of the left operand, so counting is asked for its second stream and
    // the text of the right operand is appended to that.
    GString sum = onCounting + made;
    EXPECT_EQ(counting.made, 2);
    EXPECT_STREQ(sum.c_str(), "xyxy");
}

TEST(StringOps, CopiesAndSumsAreIndependent) {
    GString a("base");
    GString copy(a);
    copy << "+more";
    EXPECT_STREQ(a.c_str(), "base");
    EXPECT_STREQ(copy.c_str(), "base+more");
    GString b("tail");
    GString sum = a + b;
    EXPECT_STREQ(sum.c_str(), "basetail");
    EXPECT_STREQ(a.c_str(), "base");
    EXPECT_STREQ(b.c_str(), "tail");
}

TEST(StringOps, AssignmentReplacesAndChains) {
    GString a("old text");
    a = "new";
    EXPECT_STREQ(a.c_str(), "new");
    GString b("other");
    a = b;
    EXPECT_STREQ(a.c_str(), "other");
    a = *&a; // through a pointer, as the compiler would refuse the plain form
    EXPECT_STREQ(a.c_str(), "other") << "self-assignment keeps the text";
    // The assignment must not empty the string before reading, because the source is the text it
    // is about to replace.
    a = static_cast<unsigned char *>(a); // own buffer as the source
    EXPECT_STREQ(a.c_str(), "other");
    GString c;
    c << "Param[" << 3L << "]: " << 2.5;
    EXPECT_STREQ(c.c_str(), "Param[3]: 2.5");
    GCompare how{0, 0};
    EXPECT_FALSE(c == how);
}

// A null text is no text: it adds nothing, and an assignment of it empties the string, whether
// the string keeps its text or a stream does.
TEST(StringOps, ANullTextIsTheEmptyText) {
    const char *none = nullptr;
    GString made(none);
    EXPECT_STREQ(made.c_str(), "");
    GString own("old text");
    // Both pointer types are tried because each selects its own overload.
    own << none << reinterpret_cast<const unsigned char *>(none);
    EXPECT_STREQ(own.c_str(), "old text");
    own = none;
    EXPECT_STREQ(own.c_str(), "");
    own = reinterpret_cast<const unsigned char *>(none);
    EXPECT_STREQ(own.c_str(), "");

    GMemoryStream plain;
    GString bound(plain);
    // The stream is filled first, so the empty text at the end proves that assigning null clears
    // it instead of being ignored.
    bound << "old";
    bound = none;
    EXPECT_STREQ(reinterpret_cast<char *>(plain.GetBuffer()), "");
}

TEST(StringOps, CharacterClasses) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int c = 0; c < 256; ++c) {
        // The set differs from isspace in the C locale: backspace (8) counts as white space, while
        // vertical tab (11) and form feed (12) do not.
        bool space = c == 8 || c == 9 || c == 10 || c == 13 || c == 32;
        EXPECT_EQ(isWhiteSpace(static_cast<unsigned char>(c)), space) << c;
        EXPECT_EQ(isNum(static_cast<unsigned char>(c)), c >= '0' && c <= '9') << c;
    }
}

TEST(StringOutput, WritesAtOnceAndKeepsNoText) {
    testing::internal::CaptureStdout();
    Output << true << " " << -3 << " " << 0.5 << "\n";
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "true -3 0.5\n");
    // The text has gone straight to standard output, so the string stays empty and c_str still
    // returns a valid empty text.
    EXPECT_EQ(Output.Size(), 0u);
    EXPECT_STREQ(Output.c_str(), "");
    GString copy(Output); // a console string's copy writes to the console as well
    testing::internal::CaptureStdout();
    copy << "via copy";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "via copy");
}

// A string that cannot get a larger block keeps its text whole: no write through a null
// block (the path of an image, appended while memory ran out, once crashed kiv).
TEST(StringText, AnAppendThatFindsNoMemoryKeepsTheText) {
    // Sanitizers reserve large parts of the address space for themselves, which does not go
    // together with a limit on it.
    KIV_SKIP_UNDER_SANITIZER();
    // The limit applies to a whole process, so it is set in a child and the other tests keep their
    // memory. The child reports by exit code and leaves through _exit, which skips the exit
    // handlers inherited from the test program.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const size_t kBig = 32ul << 20;
        const std::string chunk(kBig, 'x');
        GString big;
        // Both strings get their text before the limit is set, so that only the later appends run
        // short of memory. The chunk is 32 MiB.
        big << chunk.c_str();
        GString small("abc");
        if (!LimitAddressSpaceTo(kBig / 4))
            _exit(11);
        // Holding both copies would take 64 MiB, which is not to be had any more, so the append
        // has to give up.
        big << chunk.c_str();
        // Size, terminating zero and content are checked separately, since a failed append could
        // damage one of them and leave the others intact.
        if (big.Size() != kBig || std::strlen(big.c_str()) != kBig ||
            std::memcmp(big.c_str(), chunk.data(), kBig) != 0)
            _exit(12);
        // The same failure for a short string: it would have to grow from 3 characters to more
        // than 32 MiB, and must still read "abc".
        small << big;
        if (std::strcmp(small.c_str(), "abc") != 0)
            _exit(13);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A write through a null block would kill the child with a signal, which has to be told apart
    // from the exit codes 11 to 13.
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "11 limit, 12 the long text changed, 13 the short one";
}

} // namespace
