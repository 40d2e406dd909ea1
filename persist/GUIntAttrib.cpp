//===- persist/GUIntAttrib.cpp - An unsigned 32-bit integer attribute ---===//
#include "kiv/persist/GUIntAttrib.h"

#include "kiv/persist/AttribSupport.h"

static_assert(sizeof(uint32_t) == 4, "the payload width is fixed");

// A text that does not start with a digit is refused and leaves value alone.
bool GUIntAttrib::operator<<(GString &text) {
    if (!AttribSupport::StartsWithDigit(text))
        return false;
    unsigned long parsed = 0;
    text >> parsed;
    value = uint32_t(parsed);
    return true;
}

bool GUIntAttrib::operator>>(GString &text) {
    text << static_cast<unsigned long>(value);
    return true;
}
