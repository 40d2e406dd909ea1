//===- platform/Printable.cpp - Texts from files and add-ons, safe to print --===//
#include "platform/Printable.h"

std::string Printable(const char *text, PrintStyle style) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    if (!text)
        return out;
    for (const char *p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        bool control = c < 0x20 || c == 0x7f;
        bool kept = style == PrintStyle::kLines && (c == '\n' || c == '\t');
        bool quoting = style == PrintStyle::kQuoted && (c == '\\' || c == '"');
        if ((control && !kept) || quoting) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += char(c);
        }
    }
    return out;
}
