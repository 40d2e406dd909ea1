//===- persist/GDoubleAttrib.cpp - A 64-bit IEEE-754 number attribute ---===//
#include "persist/GDoubleAttrib.h"

#include "core/GId.h"
#include "persist/AttribSupport.h"
#include "platform/GMemory.h"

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
    text << (double)value;
    return true;
}

KIV_COMPARE_BY_VALUE(GDoubleAttrib)

GReplicator *GDoubleAttrib::Replicate() {
    return new GDoubleAttrib;
}

bool GDoubleAttrib::Set() {
    type = Id2Int("DOUB");
    elementSize = sizeof value;
    count = 1;
    data = reinterpret_cast<unsigned char *>(&value);
    borrowed = false;
    return true;
}

bool GDoubleAttrib::Reset() {
    if (!PayloadHolds(sizeof value))
        return false;
    Mem.Copy(&value, data, sizeof value);
    return true;
}
