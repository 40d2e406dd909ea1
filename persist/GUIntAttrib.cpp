//===- persist/GUIntAttrib.cpp - An unsigned 32-bit integer attribute ---===//
#include "persist/GUIntAttrib.h"

#include "core/GId.h"
#include "persist/AttribSupport.h"
#include "platform/GMemory.h"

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
    text << (unsigned long)value;
    return true;
}

KIV_COMPARE_BY_VALUE(GUIntAttrib)

GReplicator *GUIntAttrib::Replicate() {
    return new GUIntAttrib;
}

bool GUIntAttrib::Set() {
    type = Id2Int("UINT");
    elementSize = sizeof value;
    count = 1;
    data = reinterpret_cast<unsigned char *>(&value);
    borrowed = false;
    return true;
}

bool GUIntAttrib::Reset() {
    if (!PayloadHolds(sizeof value))
        return false;
    Mem.Copy(&value, data, sizeof value);
    return true;
}
