//===- persist/GIntAttrib.h - A signed 32-bit integer attribute -*- C++ -*-===//
#pragma once

#include <cstdint>

#include "core/GId.h"
#include "persist/GAttribute.h"

class GIntAttrib : public GAttribute {
public:
    GIntAttrib() : value(0) { type = Id2Int("INT "); }
    ~GIntAttrib() override {}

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

    int32_t value;
};
