//===- platform/GInputConsoleStream.h - Lines and characters from standard input -*- C++ -*-===//
#pragma once

#include <memory>

#include "kiv/platform/GStreamBase.h"
#include "kiv/platform/KivApi.h"

// Presents standard input through the common stream interface, with room for an owned
// implementation of the same class behind it.
class KIV_API GInputConsoleStream : public GStreamBase {
public:
    GInputConsoleStream();
    explicit GInputConsoleStream(
        unsigned char); // for the implementation class: makes no implementation
    GInputConsoleStream(const GInputConsoleStream &) = delete;

    GStreamBase &operator=(GStreamBase &other) override;
    // Declaring this overload hides the base class's other ones; the using line below brings them
    // back.
    GStreamBase &operator<<(const unsigned char *text) override;
    GStreamBase &operator>>(GSizeStruct dest) override;
    unsigned char *GetBuffer() const override;
    unsigned long GetBufferSize() const override;
    GStreamBase &flush() override;
    GStreamBase *MakeStream() const override;
    ~GInputConsoleStream() override;

    using GStreamBase::operator<<;

protected:
    // Deleted through this class's virtual destructor, so it may hold an object of a derived
    // class.
    std::unique_ptr<GInputConsoleStream> impl;
};
