//===- platform/ws/WSGOutputFileStream.h - File output stream implementation -*- C++ -*-===//
// Keeps no file: what is written is dropped. Nothing in the engine writes through it.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/GOutputFileStream.h"

class WSGOutputFileStream : public GOutputFileStream {
public:
    explicit WSGOutputFileStream(const unsigned char *)
        : GOutputFileStream(static_cast<unsigned char>(0)) {}

    GStreamBase &operator=(GStreamBase &) override { return *this; }
    GStreamBase &operator<<(const unsigned char *) override { return *this; }
    GStreamBase &operator>>(GSizeStruct) override { return *this; }
    unsigned char *GetBuffer() const override { return nullptr; }
    unsigned long GetBufferSize() const override { return 0; }
    GStreamBase &flush() override { return *this; }
    GStreamBase *MakeStream() const override {
        return new GOutputFileStream(reinterpret_cast<const unsigned char *>(""));
    }

    using GStreamBase::operator<<;
};
