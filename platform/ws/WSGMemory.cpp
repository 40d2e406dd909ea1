//===- platform/ws/WSGMemory.cpp - Memory services on the C library ---------===//
#include "kiv/platform/ws/WSGMemory.h"

#include <cstdlib>
#include <cstring>

// Hands allocation straight to the C library, so a block from Alloc or ReAlloc goes back through
// Free and a failed request shows as null. Zero is Set with a value of 0.
void *WSGMemory::Alloc(unsigned long size) {
    return std::malloc(size);
}
void *WSGMemory::ReAlloc(void *block, unsigned long size) {
    // When this fails the old block is still valid and still the caller's to free.
    return std::realloc(block, size);
}
void WSGMemory::Free(void *block) {
    std::free(block);
}
void WSGMemory::Zero(void *block, unsigned long size) {
    Set(block, size, 0);
}

void WSGMemory::Copy(void *dest, const void *src, unsigned long size) {
    if (size) // memcpy wants valid pointers even for no bytes
        std::memcpy(dest, src, size);
}

void WSGMemory::Set(void *block, unsigned long size, unsigned char value) {
    if (size)
        std::memset(block, value, size);
}

// True means equal, unlike memcmp's 0; no bytes at all compare equal.
bool WSGMemory::Comp(const void *a, const void *b, unsigned long size) {
    const unsigned char *pa = static_cast<const unsigned char *>(a);
    const unsigned char *pb = static_cast<const unsigned char *>(b);
    for (unsigned long i = 0; i < size; ++i)
        if (pa[i] != pb[i])
            return false;
    return true;
}
