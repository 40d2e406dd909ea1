//===- persist/GStringAttrib.cpp - A zero-terminated text attribute -----------===//
#include "kiv/persist/GStringAttrib.h"

#include <cstring>

#include "kiv/core/GId.h"
#include "kiv/platform/GString.h"
#include "kiv/platform/TextFunctions.h"

bool GStringAttrib::operator<<(GString &text) {
    if (text.Size() == 0)
        return false;
    text >> value;
    return true;
}

bool GStringAttrib::operator>>(GString &text) {
    if (!value)
        return false;
    text << value;
    return true;
}

bool GStringAttrib::operator==(GCompareableClass &o) {
    GStringAttrib *p = dynamic_cast<GStringAttrib *>(&o);
    if (!p || !value || !p->value)
        return p && value == p->value;
    return StrCmp(value, p->value) == 0;
}

// Through the table, so a class that redefines equality redefines this too.
bool GStringAttrib::operator!=(GCompareableClass &o) {
    return !(*this == o);
}

GReplicator *GStringAttrib::Replicate() {
    return new GStringAttrib;
}

bool GStringAttrib::Set() {
    if (!value)
        return false; // no text to describe
    type = Id2Int("STR ");
    elementSize = 1;
    count = uint32_t(StrLen(value) + 1);
    data = value;
    borrowed = false;
    return true;
}

// The text must end inside the payload, or reading it would run past the record.
bool GStringAttrib::Reset() {
    unsigned long bytes = static_cast<unsigned long>(elementSize) * count;
    if (!data || bytes == 0 || !std::memchr(data, 0, bytes))
        return false;
    value = data;
    return true;
}
