//===- persist/GInsertExtractor.h - Values to and from text ----*- C++ -*-===//
// A mixin: no data and no virtual destructor (its slots are fixed), so the destructor is
// protected. Classes without a text form keep the defaults.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/KivApi.h"

class GString;

class KIV_API GInsertExtractor {
public:
    // Parses text into the value; true when the text held a value of the kind.
    virtual bool operator<<(GString &text) { return (void)text, false; }
    // Appends the value to text.
    virtual bool operator>>(GString &text) { return (void)text, false; }

protected:
    ~GInsertExtractor() = default;
};
