//===- persist/GFloatAttrib.cpp - A 32-bit IEEE-754 number attribute ---===//
#include "kiv/persist/GFloatAttrib.h"

#include "kiv/persist/AttribSupport.h"

static_assert(sizeof(float) == 4, "the payload width is fixed");

// Zero is only a value when the text starts with a digit; otherwise it means no number.
bool GFloatAttrib::operator<<(GString &text) {
    float parsed = 0;
    text >> parsed;
    value = float(parsed);
    if (value != 0.0)
        return true;
    return AttribSupport::StartsWithDigit(text);
}

bool GFloatAttrib::operator>>(GString &text) {
    text << static_cast<float>(value);
    return true;
}
