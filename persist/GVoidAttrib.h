//===- persist/GVoidAttrib.h - An attribute that reads nothing back -*- C++ -*-===//
// Carries whatever payload the caller describes; the map uses it to look at stored records.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/core/GId.h"
#include "kiv/persist/GAttribute.h"
#include "kiv/platform/KivApi.h"

class KIV_API GVoidAttrib : public GAttribute {
public:
    GVoidAttrib() { type = Id2Int("VOID"); }
    ~GVoidAttrib() override {}

    GReplicator *Replicate() override;
    bool Set() override;
    bool Reset() override;
};
