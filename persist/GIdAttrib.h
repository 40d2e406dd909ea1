//===- persist/GIdAttrib.h - A 16-byte identifier attribute ----*- C++ -*-===//
#pragma once

#include "kiv/core/GId.h"
#include "kiv/persist/GAttribute.h"
#include "kiv/platform/KivApi.h"

class KIV_API GIdAttrib : public GAttribute {
public:
    GIdAttrib() : value(NULLID), storedId{} { type = Id2Int(" ID "); }
    ~GIdAttrib() override {}

    bool operator<<(GString &text) override;
    bool operator>>(GString &text) override;
    bool operator==(GCompareableClass &other) override;
    bool operator!=(GCompareableClass &other) override;
    GReplicator *Replicate() override;
    bool Set() override;
    bool Reset() override;

    GId value;
    unsigned char storedId[16]; // the payload Set describes: value's bytes as held in memory
};
