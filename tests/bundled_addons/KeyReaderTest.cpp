//===- tests/bundled_addons/KeyReaderTest.cpp - Keys out of input bytes ----------------===//
#include <gtest/gtest.h>

#include "KeyReader.h"

namespace {

// Keys as text, "!" for the end of input.
std::string Read(bool terminal, const std::vector<std::string> &chunks) {
    // One reader takes every chunk, so a sequence begun in one read and finished in the next is
    // followed across the gap.
    KeyReader reader(terminal);
    std::vector<KeyEvent> events;
    for (const std::string &c : chunks)
        reader.Feed(reinterpret_cast<const unsigned char *>(c.data()), c.size(), events);
    std::string out;
    for (const KeyEvent &e : events)
        out += e.kind == KeyEvent::kEnd ? '!' : char(e.code);
    return out;
}

TEST(KeyReader, TerminalKeys) {
    // The case with Ctrl-C inside a sequence is two adjacent literals but one chunk: written
    // together, the 5 would be taken into the hex escape before it.
    struct Case {
        const char *what;
        std::vector<std::string> chunks;
        std::string keys;
    } cases[] = {
        {"plain keys", {"l2eq"}, "l2eq"},
        {"arrows and function keys are dropped", {"a\x1b[A\x1b[15~\x1b[1;5Cb"}, "ab"},
        {"a sequence split between reads", {"x\x1b", "[2", "4~y"}, "xy"},
        {"application keypad", {"\x1bOPz"}, "z"},
        {"a lone escape, then a key", {"\x1b", "q"}, "\x1bq"},
        {"two escapes", {"\x1b\x1b[Bq"}, "\x1bq"},
        {"Ctrl-C ends", {"l\x03q"}, "l!q"},
        {"Ctrl-D ends", {"\x04"}, "!"},
        {"Ctrl-C inside a sequence",
         {"\x1b[1\x03"
          "5"},
         "!5"},
        {"a control byte ends a broken sequence", {"\x1b[12\rq"}, "q"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Read(true, c.chunks), c.keys) << c.what;
}

TEST(KeyReader, PipedBytesAreAllKeysButCtrlC) {
    // With terminal false, the escape sequence and 0x04 come back byte for byte, while 0x03 below
    // still turns into the end.
    EXPECT_EQ(Read(false, {"l2\x1b[A\x04\n"}), "l2\x1b[A\x04\n");
    EXPECT_EQ(Read(false, {"ab\x03"}), "ab!");
    std::string high = "\xc3\xa9";
    // Both bytes are above 0x7f and must come back as two keys with their values kept.
    EXPECT_EQ(Read(false, {high}), high);
}

} // namespace
