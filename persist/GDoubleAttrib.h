//===- persist/GDoubleAttrib.h - A 64-bit IEEE-754 number attribute -*- C++ -*-===//
#pragma once

#include <cstdint>

#include "persist/GAttribute.h"

class GDoubleAttrib : public GAttribute {
public:
    GDoubleAttrib();
    ~GDoubleAttrib() override;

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
