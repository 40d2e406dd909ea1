//===- persist/GReplicator.h - Blank objects of the same class -*- C++ -*-===//
// A mixin: no data and no virtual destructor (its slot is fixed), so callers delete what
// Replicate gives them through the class they cast it to (GAttribute *, as a rule); the
// protected destructor keeps them from deleting it as a replicator.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/KivApi.h"

class KIV_API GReplicator {
public:
    virtual GReplicator *Replicate() { return nullptr; }

protected:
    ~GReplicator() = default;
};
