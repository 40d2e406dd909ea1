//===- platform/ws/WSGMemory.h - Memory services on the C library -*- C++ -*-===//
#pragma once

#include "kiv/platform/GMemory.h"

// Implements the memory interface on the C library's heap and byte functions. It holds no state of
// its own: sizes are in bytes, and callers keep track of their blocks and free them.
class WSGMemory : public GMemory {
public:
    WSGMemory() : GMemory(static_cast<unsigned char>(0)) {}

    void *Alloc(unsigned long size) override;
    void *ReAlloc(void *block, unsigned long size) override;
    void Free(void *block) override;
    void Zero(void *block, unsigned long size) override;
    void Copy(void *dest, const void *src, unsigned long size) override;
    void Set(void *block, unsigned long size, unsigned char value) override;
    bool Comp(const void *a, const void *b, unsigned long size) override;
};
