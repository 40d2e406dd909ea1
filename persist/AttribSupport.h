//===- persist/AttribSupport.h - Shared pieces of the attribute classes -*- C++ -*-===//
// Internal to persist/: what the concrete attributes would otherwise each spell out.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/GString.h"
#include "kiv/platform/TextFunctions.h"

namespace AttribSupport {

// Whether the text of s starts with a digit, read through its stream as the parsers require.
inline bool StartsWithDigit(GString &s) {
    GStreamBase *stream = s.GetStream();
    const unsigned char *text = stream ? stream->GetBuffer() : nullptr;
    return text && isNum(text[0]);
}

} // namespace AttribSupport
