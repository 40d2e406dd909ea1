//===- platform/ws/WSGMemoryStream.cpp - Memory stream implementation -------===//
#include "kiv/platform/ws/WSGMemoryStream.h"

#include <cstring>

#include "kiv/platform/GMemory.h"

WSGMemoryStream::WSGMemoryStream()
    : GMemoryStream(static_cast<unsigned char>(0)), text(local), length(0), capacity(kInline),
      readPos(0) {
    local[0] = 0;
}

WSGMemoryStream::~WSGMemoryStream() {
    if (OnHeap())
        Mem.Free(text);
}

GStreamBase &WSGMemoryStream::operator=(GStreamBase &) {
    return *this;
}

GStreamBase &WSGMemoryStream::operator<<(const unsigned char *bytes) {
    Append(bytes, std::strlen(reinterpret_cast<const char *>(bytes)));
    return *this;
}

// Null when no memory is left: the caller then keeps the text as it was.
unsigned char *WSGMemoryStream::Grow(unsigned long need, unsigned long keep) {
    unsigned long size = capacity * 2 > need ? capacity * 2 : need;
    unsigned char *block = static_cast<unsigned char *>(Mem.Alloc(size));
    if (!block && size > need) {
        size = need; // doubling asked more than the text needs
        block = static_cast<unsigned char *>(Mem.Alloc(size));
    }
    if (!block)
        return nullptr;
    Mem.Copy(block, text, keep);
    capacity = size;
    return block;
}

void WSGMemoryStream::Adopt(unsigned char *block) {
    if (OnHeap())
        Mem.Free(text);
    text = block;
}

void WSGMemoryStream::Append(const unsigned char *bytes, unsigned long n) {
    if (n == 0)
        return;
    unsigned long need = length + n + 1;
    if (need <= capacity) {
        // The bytes lie before the end of the text if they are its own, so nothing overlaps.
        Mem.Copy(text + length, bytes, n);
    } else {
        unsigned char *block = Grow(need, length);
        if (!block)
            return; // out of memory: the text stays whole, only shorter than asked
        Mem.Copy(block + length, bytes, n);
        Adopt(block);
    }
    length += n;
    text[length] = 0;
}

void WSGMemoryStream::Assign(const unsigned char *bytes, unsigned long n) {
    if (n + 1 <= capacity) {
        std::memmove(text, bytes, n); // may be a later part of this very text
    } else {
        unsigned char *block = Grow(n + 1, 0);
        if (!block)
            return; // out of memory: the old text stays
        Mem.Copy(block, bytes, n);
        Adopt(block);
    }
    length = n;
    readPos = 0;
    text[length] = 0;
}

GStreamBase &WSGMemoryStream::operator>>(GSizeStruct dest) {
    // Never past the text: the rest of the caller's buffer stays as it was.
    unsigned long left = length - readPos;
    unsigned long n = dest.size < left ? dest.size : left;
    if (n) {
        Mem.Copy(dest.buffer, text + readPos, n);
        readPos += n;
    }
    return *this;
}

unsigned char *WSGMemoryStream::GetBuffer() const {
    return text;
}
unsigned long WSGMemoryStream::GetBufferSize() const {
    return length;
}

// Back to the storage in the object: a stream emptied this way starts again from nothing.
GStreamBase &WSGMemoryStream::flush() {
    if (OnHeap())
        Mem.Free(text);
    text = local;
    capacity = kInline;
    length = 0;
    readPos = 0;
    local[0] = 0;
    return *this;
}

GStreamBase *WSGMemoryStream::MakeStream() const {
    return new GMemoryStream;
}
