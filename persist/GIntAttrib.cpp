//===- persist/GIntAttrib.cpp - A signed 32-bit integer attribute ---===//
#include "kiv/persist/GIntAttrib.h"

#include "kiv/persist/AttribSupport.h"

static_assert(sizeof(int32_t) == 4, "the payload width is fixed");

// Zero is only a value when the text starts with a digit; otherwise it means no number.
bool GIntAttrib::operator<<(GString &text) {
    long parsed = 0;
    text >> parsed;
    value = int32_t(parsed);
    if (value != 0)
        return true;
    return AttribSupport::StartsWithDigit(text);
}

bool GIntAttrib::operator>>(GString &text) {
    text << static_cast<long>(value);
    return true;
}
