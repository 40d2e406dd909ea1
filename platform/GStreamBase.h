//===- platform/GStreamBase.h - What every stream offers -------*- C++ -*-===//
// Strings keep their text in a stream; the console and file kinds keep none.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/GSizeStruct.h"
#include "kiv/platform/KivApi.h"

class KIV_API GStreamBase {
public:
    virtual GStreamBase &operator=(GStreamBase &other) = 0;
    virtual GStreamBase &operator<<(const unsigned char *text) = 0;
    virtual GStreamBase &operator>>(GSizeStruct dest) = 0;
    virtual unsigned char *GetBuffer() const = 0;
    virtual unsigned long GetBufferSize() const = 0;
    virtual GStreamBase &flush() = 0;
    virtual GStreamBase *MakeStream() const = 0; // a new stream of the same kind, the caller's
    virtual ~GStreamBase() {}

    GStreamBase &operator<<(const char *text) {
        return *this << reinterpret_cast<const unsigned char *>(text);
    }

protected:
    GStreamBase() = default;
    GStreamBase(const GStreamBase &) = default;
};
