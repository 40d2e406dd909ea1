//===- tests/platform/PrintableTest.cpp - Texts that cannot steer the terminal ---===//
#include <gtest/gtest.h>

#include <string>

#include "kiv/platform/Printable.h"

namespace {

struct PrintCase {
    const char *what;
    std::string text;
    // The style decides what passes besides ordinary text: kLines lets line feeds and tabs through
    // but not a carriage return, and kQuoted also escapes the quote and the backslash.
    PrintStyle style;
    // An escaped byte is shown as \x and two lowercase hex digits, so a rejected character of
    // several bytes gives one escape for each byte.
    std::string shown;
};

// Bytes that form no valid UTF-8 are judged one by one: in the cut sequence E2 80, E2 passes like
// a Latin-1 letter while 80 is escaped as a raw C1 byte. Some literals are split in two because a
// hex escape would otherwise swallow a following digit, as in 9b before "2J".
const PrintCase kCases[] = {
    {"plain text", "kiv.rep", PrintStyle::kLine, "kiv.rep"},
    {"C0 controls and DEL", "a\x1b[2J\x07\x7f", PrintStyle::kLine, "a\\x1b[2J\\x07\\x7f"},
    {"line feeds kept in a message", "a\nb\tc\r", PrintStyle::kLines, "a\nb\tc\\x0d"},
    {"quotes escaped when quoted", "a\"b\\", PrintStyle::kQuoted, "a\\x22b\\x5c"},
    {"UTF-8 letters pass", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", PrintStyle::kLine,
     "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
    {"U+0085 and U+009B, the C1 controls in UTF-8", "a\xc2\x85z\xc2\x9b", PrintStyle::kLine,
     "a\\xc2\\x85z\\xc2\\x9b"},
    {"U+00A0 is no control", "a\xc2\xa0z", PrintStyle::kLine, "a\xc2\xa0z"},
    {"raw C1 bytes outside UTF-8 (an 8-bit CSI)",
     "a\x9b"
     "2Jz\x80",
     PrintStyle::kLine,
     "a\\x9b"
     "2Jz\\x80"},
    {"raw Latin-1 letters pass", "caf\xe9", PrintStyle::kLine, "caf\xe9"},
    {"U+202E, the right-to-left override", "evil\xe2\x80\xaegpj.so", PrintStyle::kLine,
     "evil\\xe2\\x80\\xaegpj.so"},
    {"U+202A to U+202D", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", PrintStyle::kLine,
     "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad"},
    {"U+2066 to U+2069, the isolates", "\xe2\x81\xa6x\xe2\x81\xa9", PrintStyle::kLines,
     "\\xe2\\x81\\xa6x\\xe2\\x81\\xa9"},
    {"U+2029 next to them passes", "\xe2\x80\xa9", PrintStyle::kLine, "\xe2\x80\xa9"},
    {"a sequence cut short by the end", "a\xe2\x80", PrintStyle::kLine, "a\xe2\\x80"},
    {"an overlong C1 (E0 82 85) is no UTF-8", "\xe0\x82\x85", PrintStyle::kLine, "\xe0\\x82\\x85"},
};

TEST(Printable, NothingThatSteersATerminalPasses) {
    for (const PrintCase &c : kCases)
        EXPECT_EQ(Printable(c.text.c_str(), c.style), c.shown) << c.what;
    // A null text gives an empty result. The cast gives the bare nullptr a definite character type
    // for the call.
    EXPECT_EQ(Printable(static_cast<const char *>(nullptr), PrintStyle::kLine), "");
}

} // namespace
