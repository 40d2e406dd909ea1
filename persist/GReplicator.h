//===- persist/GReplicator.h - Blank objects of the same class -*- C++ -*-===//
// A mixin: no data and no virtual destructor, so callers delete what Replicate gives them
// through the class they cast it to (GAttribute *, as a rule).
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/KivApi.h"

class KIV_API GReplicator {
public:
    virtual GReplicator *Replicate() { return nullptr; }
};
