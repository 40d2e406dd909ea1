//===- platform/GMemory.h - Memory services --------------------*- C++ -*-===//
// Raw allocation and byte-block services; every container, map and memory stream takes its
// storage through the one global instance, Mem.
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>

#include "kiv/platform/KivApi.h"

class KIV_API GMemory {
public:
    GMemory();
    explicit GMemory(unsigned char); // for the implementation class: makes no implementation
    GMemory(const GMemory &) = delete;
    GMemory &operator=(const GMemory &) = delete;

    virtual void *Alloc(unsigned long size);
    virtual void *ReAlloc(void *block, unsigned long size);
    virtual void Free(void *block);
    virtual void Zero(void *block, unsigned long size);
    virtual void Copy(void *dest, const void *src, unsigned long size);
    // Note the order: block, count, value.
    virtual void Set(void *block, unsigned long size, unsigned char value);
    virtual bool Comp(const void *a, const void *b, unsigned long size);
    virtual ~GMemory();

protected:
    std::unique_ptr<GMemory> impl;
};

extern KIV_API GMemory Mem;
