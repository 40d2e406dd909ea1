//===- persist/GDoubleAttrib.cpp - A 64-bit IEEE-754 number attribute ---===//
#include "kiv/persist/GDoubleAttrib.h"

#include "kiv/persist/AttribSupport.h"

static_assert(sizeof(double) == 8, "the payload width is fixed");

// Zero is only a value when the text starts with a digit; otherwise it means no number.
bool GDoubleAttrib::operator<<(GString &text) {
    double parsed = 0;
    text >> parsed;
    value = double(parsed);
    if (value != 0.0)
        return true;
    return AttribSupport::StartsWithDigit(text);
}

bool GDoubleAttrib::operator>>(GString &text) {
    text << static_cast<double>(value);
    return true;
}
