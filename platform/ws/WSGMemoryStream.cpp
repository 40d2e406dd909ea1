//===- platform/ws/WSGMemoryStream.cpp - Memory stream implementation -------===//
#include "platform/ws/WSGMemoryStream.h"

#include <cstring>

// One block of 4096 bytes, as the default array has, but only the terminator is written:
// nothing reads past the text, and zeroing a whole block for every string is most of what a
// string costs to make.
WSGMemoryStream::WSGMemoryStream()
    : GMemoryStream((unsigned char)0), content(0, 4096), length(0), readPos(0) {
    content.Resize(1);
    content[0] = 0;
}

GStreamBase &WSGMemoryStream::operator=(GStreamBase &) { return *this; }

GStreamBase &WSGMemoryStream::operator<<(const unsigned char *text) {
    Append(text, std::strlen(reinterpret_cast<const char *>(text)));
    return *this;
}

void WSGMemoryStream::Append(const unsigned char *text, unsigned long n) {
    if (n == 0)
        return;
    content.Resize(length + n + 1);
    Mem.Copy(&content[length], text, n);
    length += n;
    content[length] = 0;
}

GStreamBase &WSGMemoryStream::operator>>(GSizeStruct dest) {
    // Never past the text: the rest of the caller's buffer stays as it was.
    unsigned long left = length - readPos;
    unsigned long n = dest.size < left ? dest.size : left;
    if (n) {
        Mem.Copy(dest.buffer, &content[readPos], n);
        readPos += n;
    }
    return *this;
}

unsigned char *WSGMemoryStream::GetBuffer() const { return content.Array(); }
unsigned long WSGMemoryStream::GetBufferSize() const { return length; }

GStreamBase &WSGMemoryStream::flush() {
    length = 0;
    readPos = 0;
    content.Resize(1);
    content[0] = 0;
    return *this;
}

GStreamBase *WSGMemoryStream::MakeStream() const { return new GMemoryStream; }
