//===- platform/ws/WSGOutputConsoleStream.h - Console output implementation -*- C++ -*-===//
#pragma once

#include "kiv/platform/GOutputConsoleStream.h"

// Sends inserted text to standard output and keeps none of it, so reading yields nothing and flush
// has nothing left to do.
class WSGOutputConsoleStream : public GOutputConsoleStream {
public:
    WSGOutputConsoleStream() : GOutputConsoleStream(static_cast<unsigned char>(0)) {}

    GStreamBase &operator=(GStreamBase &) override { return *this; }
    GStreamBase &operator<<(const unsigned char *text) override;
    GStreamBase &operator>>(GSizeStruct) override { return *this; }
    // WSGString::Text checks for this null and reads it as an empty text.
    unsigned char *GetBuffer() const override { return nullptr; }
    unsigned long GetBufferSize() const override { return 0; }
    GStreamBase &flush() override { return *this; }
    GStreamBase *MakeStream() const override { return new GOutputConsoleStream; }

    using GStreamBase::operator<<;
};
