//===- tests/platform/StringTest.cpp - Text forms and string operations ------===//
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "platform/GString.h"
#include "platform/TextFunctions.h"

namespace {

template <class T> std::string TextOf(T value) {
    GString s;
    s << value;
    return s.c_str();
}

TEST(StringText, IntegersAndCharacters) {
    EXPECT_EQ(TextOf(true), "true");
    EXPECT_EQ(TextOf(false), "false");
    EXPECT_EQ(TextOf('A'), "A");
    EXPECT_EQ(TextOf((unsigned char)65), "A");
    EXPECT_EQ(TextOf('\0'), "");
    EXPECT_EQ(TextOf((short)-5), "-5");
    EXPECT_EQ(TextOf((unsigned short)65535), "65535");
    EXPECT_EQ(TextOf((unsigned long)4294967295u), "4294967295");
    EXPECT_EQ(TextOf((unsigned long)ULONG_MAX), std::to_string(ULONG_MAX));
    EXPECT_EQ(TextOf((long)LONG_MIN), std::to_string(LONG_MIN));
    EXPECT_EQ(TextOf(0L), "0");
    EXPECT_EQ(TextOf(1234567), "1234567");
}

TEST(StringText, FloatsInTheGeneralForm) {
    struct Case {
        double value;
        const char *text;
    };
    const Case cases[] = {
        {3.0, "3"},          {0.5, "0.5"},         {-2.25, "-2.25"},   {100000.0, "100000"},
        {1e6, "1e+06"},      {2.5e7, "2.5e+07"},   {0.00001, "1e-05"}, {0.0001, "0.0001"},
        {0.0, "0"},          {1234567.0, "1.23457e+06"}, {-1e-300, "-1e-300"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextOf(c.value), c.text) << c.text;
    EXPECT_EQ(TextOf(0.1f), "0.1") << "a float is widened first";
}

TEST(StringText, ItoaRadixes) {
    unsigned char buf[kIntTextSize];
    EXPECT_STREQ(reinterpret_cast<char *>(itoa(255, buf, 16)), "ff");
    EXPECT_STREQ(reinterpret_cast<char *>(itoa(0, buf, 16)), "0");
    EXPECT_STREQ(reinterpret_cast<char *>(itoa(-1, buf, 16)), "ffffffff") << "32-bit pattern";
    EXPECT_STREQ(reinterpret_cast<char *>(itoa(-42, buf, 10)), "-42");
}

TEST(StringText, Identifiers) {
    GId id = {{1, 2, 3, 4}};
    EXPECT_EQ(TextOf(id), "{0x1, 0x2, 0x3, 0x4}");
    EXPECT_EQ(TextOf(NULLID), "{0x0, 0x0, 0x0, 0x0}");
    EXPECT_EQ(TextOf(GId_IGInterface), "{0xdd2c0360, 0x81e811d1, 0xbcdc0000, 0xb4308be9}");
}

TEST(StringText, ConversionsFromManyThreadsKeepTheirTexts) {
    // Formatting shares one stream; every thread must still get exactly its own numbers.
    std::vector<std::thread> threads;
    std::vector<int> bad(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 2000; ++i) {
                long v = t * 100000 + i;
                GString s;
                s << v << " " << (double)v + 0.5;
                std::string want = std::to_string(v) + " ";
                GString f;
                f << (double)v + 0.5;
                if (std::string(s.c_str()).rfind(want, 0) != 0 ||
                    std::string(s.c_str()).substr(want.size()) != f.c_str())
                    ++bad[t];
            }
        });
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(bad[t], 0) << "thread " << t;
}

TEST(StringExtract, WholeTextFromTheStart) {
    GString s("12abc");
    long a = 0, b = 0;
    s >> a;
    s >> b;
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 12) << "nothing is consumed";
    struct Case {
        const char *text;
        long asLong;
        unsigned char asUChar;
        char asChar;
    };
    const Case cases[] = {
        {"abc", 0, 0, 0}, {"300", 300, 44, 44}, {"65", 65, 65, 65},
        {"  -7x", -7, (unsigned char)-7, -7}, {"", 0, 0, 0},
    };
    for (const Case &c : cases) {
        GString t(c.text);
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
    EXPECT_EQ(p, static_cast<unsigned char *>(s));
    GId id = {{5, 6, 7, 8}};
    s >> id;
    EXPECT_EQ(id, (GId{{5, 6, 7, 8}})) << "left unchanged";
    GString t("x");
    s >> t;
    EXPECT_STREQ(t.c_str(), "xhi");
}

TEST(StrCmp, EqualityCodes) {
    struct Case {
        const char *a, *b;
        int result;
    };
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
    a = a;
    EXPECT_STREQ(a.c_str(), "other") << "self-assignment keeps the text";
    a = static_cast<unsigned char *>(a); // own buffer as the source
    EXPECT_STREQ(a.c_str(), "other");
    GString c;
    c << "Param[" << 3L << "]: " << 2.5;
    EXPECT_STREQ(c.c_str(), "Param[3]: 2.5");
    GCompare how{0, 0};
    EXPECT_FALSE(c == how);
}

TEST(StringOps, CharacterClasses) {
    for (int c = 0; c < 256; ++c) {
        bool space = c == 8 || c == 9 || c == 10 || c == 13 || c == 32;
        EXPECT_EQ(isWhiteSpace((unsigned char)c), space) << c;
        EXPECT_EQ(isNum((unsigned char)c), c >= '0' && c <= '9') << c;
    }
}

TEST(StringOutput, WritesAtOnceAndKeepsNoText) {
    testing::internal::CaptureStdout();
    Output << true << " " << -3 << " " << 0.5 << "\n";
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "true -3 0.5\n");
    EXPECT_EQ(Output.Size(), 0u);
    EXPECT_STREQ(Output.c_str(), "");
    GString copy(Output); // a console string's copy writes to the console as well
    testing::internal::CaptureStdout();
    copy << "via copy";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "via copy");
}

} // namespace
