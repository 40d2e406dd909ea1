//===- platform/ws/WSGMemoryStream.h - Memory stream implementation -*- C++ -*-===//
// The text and its terminating zero live in a growable array of 4096-byte blocks. Byte reads
// go forward from a read position that starts at the beginning of the text.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "gtl/GrowableArray.h"
#include "platform/GMemoryStream.h"

class WSGMemoryStream : public GMemoryStream {
public:
    WSGMemoryStream();

    GStreamBase &operator=(GStreamBase &other) override;
    GStreamBase &operator<<(const unsigned char *text) override;
    GStreamBase &operator>>(GSizeStruct dest) override;
    unsigned char *GetBuffer() const override;
    unsigned long GetBufferSize() const override;
    GStreamBase &flush() override;
    GStreamBase *MakeStream() const override;

    // Appends n bytes, none of them zero (strings append their text without counting it twice).
    void Append(const unsigned char *text, unsigned long n);
    unsigned long Capacity() const { return content.NumBlocks() * content.BlockSize(); }

    using GStreamBase::operator<<;

private:
    mutable Gtl::GrowableArray<unsigned char> content;
    unsigned long length;
    unsigned long readPos;
};
