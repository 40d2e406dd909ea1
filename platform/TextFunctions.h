//===- platform/TextFunctions.h - Number texts and small text helpers -*- C++ -*-===//
// itoa and fcvt format through the shared stream MyStream under a guard, so they may be called
// from any thread; fcvt's text lives in a buffer of the calling thread until its next call.
//===----------------------------------------------------------------------===//
#pragma once

#include <sstream>

#include "kiv/platform/KivApi.h"

extern KIV_API std::ostringstream MyStream;

// Radix 10: signed decimal. Radix 16: the value's 32-bit pattern in lower-case hex digits.
KIV_API unsigned char *itoa(long value, unsigned char *buffer, int radix);
// Unsigned decimal of the whole value.
KIV_API unsigned char *utoa(unsigned long value, unsigned char *buffer);
// General floating form with six significant digits (3, 0.5, 2.5e+07, 1e-05).
KIV_API unsigned char *fcvt(double value);

KIV_API unsigned long StrLen(const unsigned char *text);
// 0 exactly when the texts are equal; an equality test with a code, not an ordering.
KIV_API int StrCmp(const unsigned char *a, const unsigned char *b);
KIV_API bool isNum(unsigned char c);
// Backspace, tab, line feed, carriage return and space; not vertical tab or form feed.
KIV_API bool isWhiteSpace(unsigned char c);

// Large enough for any integer text itoa or utoa writes, terminator included.
enum { kIntTextSize = 24 };
