//===- platform/GMemoryStream.h - A growable zero-terminated text in memory -*- C++ -*-===//
#pragma once

#include <memory>

#include "kiv/platform/GStreamBase.h"
#include "kiv/platform/KivApi.h"

// Puts a text held in memory behind the common stream interface, with an owned implementation of
// the same type.
class KIV_API GMemoryStream : public GStreamBase {
public:
    GMemoryStream();
    explicit GMemoryStream(unsigned char); // for the implementation class: makes no implementation
    GMemoryStream(const GMemoryStream &) = delete;

    // The source must arrive as a GStreamBase reference: between two objects typed GMemoryStream
    // the implicitly deleted copy assignment is chosen instead, because impl cannot be copied.
    GStreamBase &operator=(GStreamBase &other) override;
    GStreamBase &operator<<(const unsigned char *text) override;
    GStreamBase &operator>>(GSizeStruct dest) override;
    unsigned char *GetBuffer() const override;
    unsigned long GetBufferSize() const override;
    GStreamBase &flush() override;
    GStreamBase *MakeStream() const override;
    ~GMemoryStream() override;

    using GStreamBase::operator<<;

protected:
    std::unique_ptr<GMemoryStream> impl;
};
