//===- platform/ws/WSGMemoryStream.h - Memory stream implementation -*- C++ -*-===//
// The text and its terminating zero live in the object itself while they fit kInline bytes;
// a longer text moves to one block from Mem that grows by doubling. Byte reads go forward from
// a read position that starts at the beginning of the text.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/GMemoryStream.h"
#include "kiv/platform/KivApi.h"

// The tests reach it directly.
class KIV_INTERNAL WSGMemoryStream : public GMemoryStream {
public:
    // Bytes of text kept in the object, the terminating zero included.
    static constexpr unsigned long kInline = 48;

    WSGMemoryStream();
    WSGMemoryStream(const WSGMemoryStream &) = delete;
    ~WSGMemoryStream() override;

    GStreamBase &operator=(GStreamBase &other) override;
    GStreamBase &operator<<(const unsigned char *text) override;
    GStreamBase &operator>>(GSizeStruct dest) override;
    unsigned char *GetBuffer() const override;
    unsigned long GetBufferSize() const override;
    GStreamBase &flush() override;
    GStreamBase *MakeStream() const override;

    // Appends n bytes, none of them zero (strings append their text without counting it
    // twice). The bytes may be this stream's own text.
    void Append(const unsigned char *bytes, unsigned long n);
    // The text becomes those n bytes; they too may lie in this stream's own text.
    void Assign(const unsigned char *bytes, unsigned long n);
    unsigned char *Text() const { return text; }
    unsigned long Capacity() const { return capacity; }

    using GStreamBase::operator<<;

private:
    bool OnHeap() const { return text != local; }
    // A block of at least need bytes holding the first keep bytes of the text; the old storage
    // is released only after the caller has read from it.
    unsigned char *Grow(unsigned long need, unsigned long keep);
    void Adopt(unsigned char *block);

    unsigned char *text; // local or a block from Mem
    unsigned long length;
    unsigned long capacity;
    unsigned long readPos;
    unsigned char local[kInline];
};
