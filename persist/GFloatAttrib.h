//===- persist/GFloatAttrib.h - A 32-bit IEEE-754 number attribute -*- C++ -*-===//
#pragma once

#include <cstdint>

#include "core/GId.h"
#include "persist/GAttribute.h"

class GFloatAttrib : public GAttribute {
public:
    GFloatAttrib() : value(0) { type = Id2Int("FLOT"); }
    ~GFloatAttrib() override {}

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

    float value;
};
