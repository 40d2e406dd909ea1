//===- persist/GDataMapAttrib.h - A whole map nested in a map --*- C++ -*-===//
// The payload is the nested map's complete flat form. Loading takes a copy, so the nested map
// does not depend on the outer one afterwards.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/core/GId.h"
#include "kiv/persist/GAttribute.h"
#include "kiv/persist/GDataMap.h"
#include "kiv/platform/KivApi.h"

class KIV_API GDataMapAttrib : public GAttribute {
public:
    GDataMapAttrib() { type = Id2Int("DMAP"); }
    ~GDataMapAttrib() override {}

    GReplicator *Replicate() override;
    bool Set() override;
    // False when the payload is not a sound map; value is then empty.
    bool Reset() override;

    GDataMap value;
};
