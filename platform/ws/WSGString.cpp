//===- platform/ws/WSGString.cpp - String implementation ----------------------===//
#include "platform/ws/WSGString.h"

#include <cstdlib>
#include <string>

#include "platform/GMemory.h"
#include "platform/ws/WSGMemoryStream.h"
#include "platform/TextFunctions.h"

// The memory stream's implementation serves as the stream itself: a portable wrapper around
// it would only add an allocation to every string.
WSGString::WSGString()
    : GString((unsigned char)0), stream(new WSGMemoryStream), ownsStream(true) {}
WSGString::WSGString(GStreamBase &s) : GString((unsigned char)0), stream(&s), ownsStream(false) {}
WSGString::WSGString(GStreamBase *s, bool owns)
    : GString((unsigned char)0), stream(s), ownsStream(owns) {}

WSGString::~WSGString() {
    if (ownsStream)
        delete stream;
}

const unsigned char *WSGString::Text() const {
    const unsigned char *text = stream->GetBuffer();
    return text ? text : reinterpret_cast<const unsigned char *>("");
}

GString &WSGString::operator<<(const unsigned char *text) {
    *stream << text;
    return *this;
}
GString &WSGString::operator<<(const char *text) {
    return *this << reinterpret_cast<const unsigned char *>(text);
}
GString &WSGString::operator<<(bool value) { return *this << (value ? "true" : "false"); }

GString &WSGString::operator<<(char value) { return *this << (unsigned char)value; }
GString &WSGString::operator<<(unsigned char value) {
    const unsigned char text[2] = {value, 0}; // the zero character appends nothing
    return *this << text;
}

GString &WSGString::operator<<(short value) { return *this << (long)value; }
GString &WSGString::operator<<(long value) {
    unsigned char text[kIntTextSize];
    return *this << itoa(value, text, 10);
}
GString &WSGString::operator<<(unsigned short value) { return *this << (unsigned long)value; }
GString &WSGString::operator<<(unsigned long value) {
    unsigned char text[kIntTextSize];
    return *this << utoa(value, text);
}

GString &WSGString::operator<<(float value) { return *this << (double)value; }
GString &WSGString::operator<<(double value) {
    // fcvt's text lives in this thread's buffer; the stream copies it at once.
    return *this << fcvt(value);
}

GString &WSGString::operator<<(const GId &id) {
    unsigned char word[kIntTextSize];
    *this << "{0x" << itoa(id.words[0], word, 16);
    *this << ", 0x" << itoa(id.words[1], word, 16);
    *this << ", 0x" << itoa(id.words[2], word, 16);
    *this << ", 0x" << itoa(id.words[3], word, 16);
    return *this << "}";
}

void WSGString::AppendCopy(const GString &other) {
    // Copy first: the other string may be this one, and appending may move its buffer.
    const unsigned char *text = other;
    unsigned long n = StrLen(text);
    if (n == 0)
        return;
    unsigned char *copy = static_cast<unsigned char *>(Mem.Alloc(n + 1));
    Mem.Copy(copy, text, n + 1);
    *stream << copy;
    Mem.Free(copy);
}

GString &WSGString::operator<<(const GString &other) {
    AppendCopy(other);
    return *this;
}
GString &WSGString::operator+=(const GString &other) {
    AppendCopy(other);
    return *this;
}

long WSGString::ParseInteger() const {
    // strtol rather than atoi: same digits, but a long run of them saturates instead of
    // overflowing.
    return std::strtol(reinterpret_cast<const char *>(Text()), nullptr, 10);
}

GString &WSGString::operator>>(char &out) {
    out = (char)ParseInteger();
    return *this;
}
GString &WSGString::operator>>(short &out) {
    out = (short)ParseInteger();
    return *this;
}
GString &WSGString::operator>>(long &out) {
    out = ParseInteger();
    return *this;
}
GString &WSGString::operator>>(unsigned char &out) {
    out = (unsigned char)ParseInteger();
    return *this;
}
GString &WSGString::operator>>(unsigned short &out) {
    out = (unsigned short)ParseInteger();
    return *this;
}
GString &WSGString::operator>>(unsigned long &out) {
    out = (unsigned long)ParseInteger();
    return *this;
}
GString &WSGString::operator>>(float &out) {
    out = (float)std::atof(reinterpret_cast<const char *>(Text()));
    return *this;
}
GString &WSGString::operator>>(double &out) {
    out = std::atof(reinterpret_cast<const char *>(Text()));
    return *this;
}
GString &WSGString::operator>>(unsigned char *&out) {
    out = *this;
    return *this;
}
GString &WSGString::operator>>(GId &) { return *this; }
GString &WSGString::operator>>(GString &out) {
    out << *this;
    return *this;
}

GString WSGString::operator+(const GString &other) const {
    GString sum((unsigned char)0);
    sum.impl = new WSGString(stream->MakeStream(), true);
    sum << *this << other;
    return sum;
}

void WSGString::operator-(const GString &) const {}

GString &WSGString::operator=(const GString &other) {
    if (&other == this)
        return *this;
    // Take the text before the flush empties it: other may share this string's stream.
    std::string text(reinterpret_cast<const char *>(static_cast<unsigned char *>(other)));
    stream->flush();
    return *this << text.c_str();
}
GString &WSGString::operator=(const unsigned char *text) {
    std::string copy(reinterpret_cast<const char *>(text));
    stream->flush();
    return *this << copy.c_str();
}
GString &WSGString::operator=(const char *text) {
    return *this = reinterpret_cast<const unsigned char *>(text);
}

bool WSGString::operator==(GCompare) const { return false; }
unsigned long WSGString::Size() const { return StrLen(Text()); }
GStreamBase *WSGString::GetStream() const { return stream; }
