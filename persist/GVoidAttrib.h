//===- persist/GVoidAttrib.h - An attribute that reads nothing back -*- C++ -*-===//
// Carries whatever payload the caller describes; the map uses it to look at stored records.
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GId.h"
#include "persist/GAttribute.h"
#include "platform/KivApi.h"

class KIV_API GVoidAttrib : public GAttribute {
public:
    GVoidAttrib() { type = Id2Int("VOID"); }
    ~GVoidAttrib() override {}

    GReplicator *Replicate() override;
    bool Set() override;
    bool Reset() override;
};
