//===- addons/term/KeyReader.h - Key presses out of the bytes of standard input -*- C++ -*-===//
// From a terminal in raw mode: every byte is a key, except that the escape sequences of the
// arrow and function keys are dropped whole (their digits would otherwise pick screen modes)
// and Ctrl-D ends the input. From a pipe or file every byte is a key. Ctrl-C ends the input
// in both cases.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <vector>

struct KeyEvent {
    enum Kind { kKey, kEnd, kSuspend } kind; // kSuspend: Ctrl-Z on a raw terminal
    int code;                                // the byte, for kKey
};

class KeyReader {
public:
    static constexpr unsigned char kCtrlC = 3;
    static constexpr unsigned char kCtrlD = 4;
    static constexpr unsigned char kCtrlZ = 0x1a;

    explicit KeyReader(bool fromTerminal) : terminal(fromTerminal) {}

    // A sequence may be split between two calls; its state is kept.
    void Feed(const unsigned char *bytes, size_t n, std::vector<KeyEvent> &out);

private:
    enum State { kPlain, kEscape, kCsi, kSs3 };

    bool terminal;
    State state = kPlain;
};
