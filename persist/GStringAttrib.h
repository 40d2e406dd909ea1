//===- persist/GStringAttrib.h - A zero-terminated text attribute -*- C++ -*-===//
// value is not owned. Loaded from a map it points into the map's buffer; parsed from a
// GString it points at that string's text.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/core/GId.h"
#include "kiv/persist/GAttribute.h"
#include "kiv/platform/KivApi.h"

class KIV_API GStringAttrib : public GAttribute {
public:
    GStringAttrib() : value(nullptr) { type = Id2Int("STR "); }
    ~GStringAttrib() override {}

    bool operator<<(GString &text) override;
    bool operator>>(GString &text) override;
    bool operator==(GCompareableClass &other) override;
    bool operator!=(GCompareableClass &other) override;
    GReplicator *Replicate() override;
    bool Set() override;
    bool Reset() override;

    unsigned char *value;
};
