//===- persist/GArrayAttrib.h - Raw elements of a size the reader knows -*- C++ -*-===//
// Not borrowed, Set() takes a copy of the elements and the attribute keeps it until the next
// Set() or its destruction; borrowed, the caller's elements are used in place.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/persist/GAttribute.h"
#include "kiv/platform/KivApi.h"

class KIV_API GArrayAttrib : public GAttribute {
public:
    GArrayAttrib(unsigned char *data, unsigned char elementSize, unsigned long count,
                 bool borrowed);
    GArrayAttrib(const GArrayAttrib &) = delete;
    GArrayAttrib &operator=(const GArrayAttrib &) = delete;
    ~GArrayAttrib() override;

    GReplicator *Replicate() override;
    bool Set() override;
    bool Reset() override;

private:
    unsigned char *copy; // what the last Set() allocated, released with the attribute
};
