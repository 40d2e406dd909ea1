//===- addons/term/KeyReader.cpp - Key presses out of the bytes of standard input ---===//
#include "KeyReader.h"

void KeyReader::Feed(const unsigned char *bytes, size_t n, std::vector<KeyEvent> &out) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = bytes[i];
        if (b == kCtrlC || (terminal && b == kCtrlD)) {
            state = kPlain;
            out.push_back({KeyEvent::kEnd, 0});
            continue;
        }
        if (!terminal) {
            out.push_back({KeyEvent::kKey, b});
            continue;
        }
        if (b == kCtrlZ) {
            state = kPlain;
            out.push_back({KeyEvent::kSuspend, 0});
            continue;
        }
        switch (state) {
        case kPlain:
            if (b == 0x1b)
                state = kEscape;
            else
                out.push_back({KeyEvent::kKey, b});
            break;
        case kEscape:
            if (b == '[') {
                state = kCsi;
            } else if (b == 'O') {
                state = kSs3;
            } else {
                // A lone Escape, then whatever came after it.
                out.push_back({KeyEvent::kKey, 0x1b});
                if (b == 0x1b) {
                    state = kEscape;
                } else {
                    state = kPlain;
                    out.push_back({KeyEvent::kKey, b});
                }
            }
            break;
        case kCsi:
            // Parameters and intermediates go on; a final byte ends the sequence; anything
            // else was never a sequence, and is dropped with it.
            if (b < 0x20 || b > 0x3f)
                state = kPlain;
            break;
        case kSs3:
            state = kPlain;
            break;
        }
    }
}
