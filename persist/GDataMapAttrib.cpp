//===- persist/GDataMapAttrib.cpp - A whole map nested in a map ---------------===//
#include "kiv/persist/GDataMapAttrib.h"

#include "kiv/core/GId.h"

GReplicator *GDataMapAttrib::Replicate() {
    return new GDataMapAttrib;
}

bool GDataMapAttrib::Set() {
    type = Id2Int("DMAP");
    elementSize = 1;
    count = uint32_t(value.GetBufferSize());
    data = value.GetBuffer();
    borrowed = false;
    return true;
}

bool GDataMapAttrib::Reset() {
    if (elementSize != 1) {
        value.SetBufferChecked(nullptr, 0); // count would not be the payload's length
        return false;
    }
    return value.SetBufferChecked(data, count);
}
