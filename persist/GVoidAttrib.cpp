//===- persist/GVoidAttrib.cpp - An attribute that reads nothing back ---------===//
#include "kiv/persist/GVoidAttrib.h"

#include "kiv/core/GId.h"

GReplicator *GVoidAttrib::Replicate() {
    return new GVoidAttrib;
}

// The payload stays as the caller described it.
bool GVoidAttrib::Set() {
    type = Id2Int("VOID");
    return true;
}

bool GVoidAttrib::Reset() {
    return true;
}
