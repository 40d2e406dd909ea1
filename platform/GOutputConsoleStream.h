//===- platform/GOutputConsoleStream.h - Text straight to standard output -*- C++ -*-===//
#pragma once

#include <memory>

#include "kiv/platform/GStreamBase.h"
#include "kiv/platform/KivApi.h"

// Gives standard output the common stream interface, reading and buffer requests included, with
// room for an owned implementation behind it.
class KIV_API GOutputConsoleStream : public GStreamBase {
public:
    GOutputConsoleStream();
    explicit GOutputConsoleStream(
        unsigned char); // for the implementation class: makes no implementation
    // impl has a single owner, so a copy could not share it; pass the stream by reference.
    GOutputConsoleStream(const GOutputConsoleStream &) = delete;

    GStreamBase &operator=(GStreamBase &other) override;
    GStreamBase &operator<<(const unsigned char *text) override;
    GStreamBase &operator>>(GSizeStruct dest) override;
    unsigned char *GetBuffer() const override;
    unsigned long GetBufferSize() const override;
    GStreamBase &flush() override;
    GStreamBase *MakeStream() const override;
    ~GOutputConsoleStream() override;

    using GStreamBase::operator<<;

protected:
    std::unique_ptr<GOutputConsoleStream> impl;
};
