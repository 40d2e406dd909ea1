//===- persist/GArrayAttrib.cpp - Raw elements of a size the reader knows -----===//
#include "kiv/persist/GArrayAttrib.h"

#include "kiv/core/GId.h"
#include "kiv/platform/GMemory.h"

GArrayAttrib::GArrayAttrib(unsigned char *bytes, unsigned char size, unsigned long n, bool borrow)
    : copy(nullptr) {
    type = Id2Int("ARRY");
    data = bytes;
    elementSize = size;
    count = uint32_t(n);
    borrowed = borrow;
}

GArrayAttrib::~GArrayAttrib() {
    Mem.Free(copy);
}

GReplicator *GArrayAttrib::Replicate() {
    return new GArrayAttrib(nullptr, 0, 0, true);
}

bool GArrayAttrib::Set() {
    type = Id2Int("ARRY");
    if (borrowed)
        return true;
    unsigned long bytes = static_cast<unsigned long>(elementSize) * count;
    if (bytes == 0)
        return true;
    if (!data)
        return false; // elements promised but none given
    unsigned char *fresh = static_cast<unsigned char *>(Mem.Alloc(bytes));
    if (!fresh)
        return false;
    // data may be the previous copy: copy first, release after.
    Mem.Copy(fresh, data, bytes);
    Mem.Free(copy);
    copy = fresh;
    data = fresh;
    return true;
}

bool GArrayAttrib::Reset() {
    borrowed = true;
    return true;
}
