//===- gtl/GrowableArray.h - Contiguous array grown in whole blocks -*- C++ -*-===//
// Storage comes from Mem in whole blocks of blockSize bytes and always holds
// (numMembers * elemSize) / blockSize + 1 blocks, so it moves only when that count changes;
// elements then move by raw byte copy. The array never runs element destructors: owners of
// class elements destroy the ones they drop. The field order is shared with add-ons.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <new>

#include "kiv/platform/GMemory.h"

namespace Gtl {

template <class T> class GrowableArray {
public:
    GrowableArray()
        // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers holds pointers
        : storage(nullptr), numBlocks(1), blockSize(4096), elemSize(sizeof(T)), numMembers(0),
          reserved(0) {
        storage = static_cast<T *>(Mem.Alloc(blockSize));
        Mem.Zero(storage, blockSize);
    }

    GrowableArray(unsigned long n, unsigned long blockBytes)
        : storage(nullptr), numBlocks(0), blockSize(uint32_t(blockBytes)), elemSize(sizeof(T)),
          numMembers(uint32_t(n)), reserved(0) {
        numBlocks = BlocksFor(n);
        storage = static_cast<T *>(Mem.Alloc(static_cast<unsigned long>(numBlocks) * blockSize));
        for (unsigned long i = 0; i < n; ++i)
            new (&storage[i]) T;
    }

    GrowableArray(const GrowableArray &) = delete;
    GrowableArray &operator=(const GrowableArray &) = delete;
    ~GrowableArray() { Mem.Free(storage); }

    void Resize(unsigned long n) {
        unsigned long old = numMembers;
        numMembers = uint32_t(n);
        uint32_t blocks = BlocksFor(n);
        if (blocks != numBlocks) {
            unsigned long oldBytes = static_cast<unsigned long>(numBlocks) * blockSize;
            unsigned long newBytes = static_cast<unsigned long>(blocks) * blockSize;
            T *fresh = static_cast<T *>(Mem.Alloc(newBytes));
            Mem.Copy(fresh, storage, oldBytes < newBytes ? oldBytes : newBytes);
            Mem.Free(storage);
            storage = fresh;
            numBlocks = blocks;
        }
        for (unsigned long i = old; i < n; ++i)
            new (&storage[i]) T;
    }

    unsigned long NumMembers() const { return numMembers; }
    unsigned long Size() const { return static_cast<unsigned long>(numMembers) * elemSize; }
    unsigned long BlockSize() const { return blockSize; }
    unsigned long NumBlocks() const { return numBlocks; }

    T &operator[](unsigned long i) { return storage[i]; }
    T *Array() { return storage; }
    T *operator*() { return storage; }

private:
    uint32_t BlocksFor(unsigned long n) const {
        return uint32_t((n * static_cast<unsigned long>(elemSize)) / blockSize + 1);
    }

    T *storage;
    uint32_t numBlocks;
    uint32_t blockSize;
    uint32_t elemSize;
    uint32_t numMembers;
    uint32_t reserved;
};

} // namespace Gtl
