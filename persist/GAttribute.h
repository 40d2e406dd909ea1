//===- persist/GAttribute.h - A typed value with an identifier -*- C++ -*-===//
// Set() describes the value as a payload (type, elementSize, count, data) for a map to copy;
// Reset() reads it back after a map has pointed data at a stored payload. A loaded attribute's
// data stays valid only while the map's buffer is neither reallocated nor replaced.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "kiv/persist/GCompareableClass.h"
#include "kiv/persist/GInsertExtractor.h"
#include "kiv/persist/GReplicator.h"
#include "kiv/platform/KivApi.h"

class KIV_API GAttribute : public GInsertExtractor, public GCompareableClass, public GReplicator {
public:
    GAttribute() : id(0), type(0), elementSize(0), count(0), data(nullptr), borrowed(false) {}

    virtual ~GAttribute() {}
    // The record the attribute takes in a flat map: elementSize x count + 18.
    virtual unsigned long Size();
    virtual bool Set() = 0;
    virtual bool Reset() = 0;

    // A loaded attribute refuses a payload smaller than the value it reads.
    bool PayloadHolds(unsigned long bytes) const {
        return static_cast<unsigned long>(elementSize) * count >= bytes && data != nullptr;
    }

    uint32_t id;
    uint32_t type;
    uint8_t elementSize;
    uint32_t count;
    unsigned char *data;
    bool borrowed;
};
