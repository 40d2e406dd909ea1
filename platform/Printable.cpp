//===- platform/Printable.cpp - Texts from files and add-ons, safe to print --===//
#include "kiv/platform/Printable.h"

#include <cstddef>
#include <cstdint>

namespace {

// The length of the well-formed UTF-8 sequence at p (1 to 4) and its code point, or 0.
size_t Utf8At(const unsigned char *p, uint32_t &cp) {
    unsigned char c = p[0];
    size_t n = c >= 0xc2 && c <= 0xdf   ? 2
               : c >= 0xe0 && c <= 0xef ? 3
               : c >= 0xf0 && c <= 0xf4 ? 4
                                        : 0;
    if (n == 0)
        return 0;
    cp = c & (0x7f >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xc0) != 0x80) // also stops at the terminating zero
            return 0;
        cp = cp << 6 | (p[i] & 0x3f);
    }
    bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff)
        return 0;
    return n;
}

// Characters that steer a terminal or reorder what it shows: the C1 controls and the
// bidirectional embeddings, overrides and isolates.
bool Steers(uint32_t cp) {
    return (cp >= 0x80 && cp <= 0x9f) || (cp >= 0x202a && cp <= 0x202e) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

} // namespace

std::string Printable(const char *text, PrintStyle style) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    if (!text)
        return out;
    auto escape = [&](unsigned char c) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    };
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        unsigned char c = *p;
        if (c >= 0x80) {
            uint32_t cp = 0;
            size_t n = Utf8At(p, cp);
            if (n == 0) {
                // Not UTF-8: a raw byte, which an 8-bit terminal reads as C1 when below 0xa0.
                if (c <= 0x9f)
                    escape(c);
                else
                    out += char(c);
                ++p;
                continue;
            }
            for (size_t i = 0; i < n; ++i) {
                if (Steers(cp))
                    escape(p[i]);
                else
                    out += char(p[i]);
            }
            p += n;
            continue;
        }
        bool control = c < 0x20 || c == 0x7f;
        bool kept = style == PrintStyle::kLines && (c == '\n' || c == '\t');
        bool quoting = style == PrintStyle::kQuoted && (c == '\\' || c == '"');
        if ((control && !kept) || quoting)
            escape(c);
        else
            out += char(c);
        ++p;
    }
    return out;
}
