//===- persist/GUIntAttrib.h - An unsigned 32-bit integer attribute -*- C++ -*-===//
#pragma once

#include <cstdint>

#include "core/GId.h"
#include "persist/GAttribute.h"

class GUIntAttrib : public GAttribute {
public:
    GUIntAttrib() : value(0) { type = Id2Int("UINT"); }
    ~GUIntAttrib() override {}

    bool operator<<(GString &text) override;
    bool operator>>(GString &text) override;
    bool operator==(GCompareableClass &other) override;
    bool operator!=(GCompareableClass &other) override;
    bool operator<=(GCompareableClass &other) override;
    bool operator>=(GCompareableClass &other) override;
    bool operator<(GCompareableClass &other) override;
    bool operator>(GCompareableClass &other) override;
    GReplicator *Replicate() override;
    bool Set() override;
    bool Reset() override;

    uint32_t value;
};
