//===- persist/GDoubleAttrib.h - A 64-bit IEEE-754 number attribute -*- C++ -*-===//
#pragma once

#include <cstdint>

#include "core/GId.h"
#include "persist/GAttribute.h"

class GDoubleAttrib : public GAttribute {
public:
    GDoubleAttrib() : value(0) { type = Id2Int("DOUB"); }
    ~GDoubleAttrib() override {}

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

    double value;
};
