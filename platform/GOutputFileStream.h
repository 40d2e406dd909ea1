//===- platform/GOutputFileStream.h - An output stream that drops what it gets -*- C++ -*-===//
#pragma once

#include <memory>

#include "kiv/platform/GStreamBase.h"
#include "kiv/platform/KivApi.h"

// Offers the common stream interface for an output made from a name, with room for an owned
// implementation of the same type.
class KIV_API GOutputFileStream : public GStreamBase {
public:
    GOutputFileStream(const unsigned char *name);
    // The argument has to be typed as unsigned char: a bare 0 converts equally well to the name
    // pointer above, which makes the call ambiguous.
    explicit GOutputFileStream(
        unsigned char); // for the implementation class: makes no implementation
    GOutputFileStream(const GOutputFileStream &) = delete;

    GStreamBase &operator=(GStreamBase &other) override;
    GStreamBase &operator<<(const unsigned char *text) override;
    GStreamBase &operator>>(GSizeStruct dest) override;
    unsigned char *GetBuffer() const override;
    unsigned long GetBufferSize() const override;
    GStreamBase &flush() override;
    GStreamBase *MakeStream() const override;
    ~GOutputFileStream() override;

    using GStreamBase::operator<<;

protected:
    std::unique_ptr<GOutputFileStream> impl;
};
