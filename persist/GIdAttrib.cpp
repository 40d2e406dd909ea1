//===- persist/GIdAttrib.cpp - A 16-byte identifier attribute -----------------===//
#include "kiv/persist/GIdAttrib.h"

#include "kiv/platform/GMemory.h"
#include "kiv/platform/GString.h"

static_assert(sizeof(GId) == 16, "an identifier is 16 bytes in every payload");

bool GIdAttrib::operator<<(GString &text) {
    text >> value;
    return true;
}

bool GIdAttrib::operator>>(GString &text) {
    text << value;
    return true;
}

// An attribute of another class fails the cast and compares false here and in != alike, so neither
// answer can stand in for the negated other.
bool GIdAttrib::operator==(GCompareableClass &o) {
    GIdAttrib *p = dynamic_cast<GIdAttrib *>(&o);
    return p && value == p->value;
}

bool GIdAttrib::operator!=(GCompareableClass &o) {
    GIdAttrib *p = dynamic_cast<GIdAttrib *>(&o);
    return p && value != p->value;
}

GReplicator *GIdAttrib::Replicate() {
    return new GIdAttrib;
}

bool GIdAttrib::Set() {
    // The payload is a snapshot inside this object: a later change to value reaches data only
    // through another Set, and data must not be used after the object is gone.
    Mem.Copy(storedId, &value, sizeof storedId);
    type = Id2Int(" ID ");
    elementSize = sizeof storedId;
    count = 1;
    data = storedId;
    borrowed = false;
    return true;
}

bool GIdAttrib::Reset() {
    // Checked before the copy, so a refused payload leaves value as it was.
    if (!PayloadHolds(sizeof value))
        return false;
    Mem.Copy(&value, data, sizeof value);
    return true;
}
