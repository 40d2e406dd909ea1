//===- platform/TextFunctions.cpp - Number texts and small text helpers -----===//
#include "kiv/platform/TextFunctions.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace {
// Turns numbers into text through one shared stream and offers small tests on zero-terminated
// text. itoa, utoa and fcvt each give Format a short writer, and Format holds this mutex from
// emptying the stream until the result is copied out and the stream is empty again.
std::mutex &FormatGuard() {
    static std::mutex guard;
    return guard;
}

// Formats one value through MyStream and copies the text out before the guard goes.
template <class Write> void Format(unsigned char *dest, unsigned long capacity, Write write) {
    std::lock_guard<std::mutex> lock(FormatGuard());
    MyStream.str(std::string());
    MyStream.clear();
    write(MyStream);
    const std::string text = MyStream.str();
    // Leaves one byte for the terminator, so capacity must be at least 1: with 24, up to 23
    // characters are copied and a longer text is cut.
    unsigned long n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(dest, text.data(), n);
    dest[n] = 0;
    MyStream.str(std::string());
    MyStream.clear();
}
} // namespace

unsigned char *itoa(long value, unsigned char *buffer, int radix) {
    Format(buffer, kIntTextSize, [&](std::ostringstream &s) {
        // Narrowing to 32 bits turns -1 into ffffffff. std::dec has to follow because clear()
        // resets the error state, not the number base, and the next call uses the same stream.
        if (radix == 16)
            s << std::hex << static_cast<uint32_t>(value) << std::dec;
        else if (radix == 8)
            s << std::oct << static_cast<uint32_t>(value) << std::dec;
        else
            s << value;
    });
    return buffer;
}

unsigned char *utoa(unsigned long value, unsigned char *buffer) {
    Format(buffer, kIntTextSize, [&](std::ostringstream &s) { s << value; });
    return buffer;
}

unsigned char *fcvt(double value) {
    thread_local unsigned char text[64];
    Format(text, sizeof text, [&](std::ostringstream &s) { s << value; });
    return text;
}

unsigned long StrLen(const unsigned char *text) {
    return std::strlen(reinterpret_cast<const char *>(text));
}

int StrCmp(const unsigned char *a, const unsigned char *b) {
    long la = static_cast<long>(StrLen(a)), lb = static_cast<long>(StrLen(b));
    if (la != lb)
        return int(la - lb);
    long i = 0;
    while (i < la && a[i] == b[i])
        ++i;
    // i stops at the first difference: abc against abd gives 3 - 2 = 1, while equal texts run to
    // the end and give 0.
    return int(la - i);
}

bool isNum(unsigned char c) {
    return c >= '0' && c <= '9';
}

bool isWhiteSpace(unsigned char c) {
    return c == 8 || c == 9 || c == 10 || c == 13 || c == 32;
}
