//===- platform/Printable.h - Texts from files and add-ons, safe to print -*- C++ -*-===//
// A text read from a file or handed over by an add-on may hold control bytes that would steer
// the terminal it is printed on (retitle it, clear it, move the cursor). Everything the engine
// and its tools print of such texts goes through here first; a text without control bytes
// comes out unchanged.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

#include "kiv/platform/KivApi.h"

enum class PrintStyle {
    kLine,   // one line (a path, a name): every control byte is escaped
    kLines,  // a message: line feeds and tabs stay, every other control byte is escaped
    kQuoted, // shown between double quotes: as kLine, and backslash and quote are escaped too
};

// Each escaped byte becomes \xNN (two lower-case hex digits). Control bytes are those below
// 0x20 and 0x7f; so are the C1 controls (U+0080 to U+009F, and raw bytes 0x80 to 0x9f outside
// UTF-8) and the bidirectional embeddings, overrides and isolates (U+202A to U+202E, U+2066 to
// U+2069), every byte of whose UTF-8 form is escaped. Other UTF-8 text and bytes pass as they
// are. A null text is an empty one.
KIV_API std::string Printable(const char *text, PrintStyle style);
inline std::string Printable(const unsigned char *text, PrintStyle style) {
    return Printable(reinterpret_cast<const char *>(text), style);
}
