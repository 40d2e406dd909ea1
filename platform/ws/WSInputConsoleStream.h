//===- platform/ws/WSInputConsoleStream.h - Console input implementation -*- C++ -*-===//
#pragma once

#include "kiv/platform/GInputConsoleStream.h"

class WSInputConsoleStream : public GInputConsoleStream {
public:
    enum { LineSize = 100 }; // holds 99 characters and the terminating zero

    WSInputConsoleStream();

    // Assignment, text output and flush are accepted and ignored, as this stream only reads.
    GStreamBase &operator=(GStreamBase &) override { return *this; }
    GStreamBase &operator<<(const unsigned char *) override { return *this; }
    GStreamBase &operator>>(GSizeStruct dest) override;
    // The result points into line, so the next call overwrites it; copy the text to keep it.
    unsigned char *GetBuffer() const override; // reads the next line
    unsigned long GetBufferSize() const override { return 0; }
    GStreamBase &flush() override { return *this; }
    GStreamBase *MakeStream() const override { return new GInputConsoleStream; }

    using GStreamBase::operator<<;

private:
    // Mutable because the const GetBuffer fills it.
    mutable unsigned char line[LineSize];
};
