//===- persist/GSearchList.cpp - The key list of a data map -------------------===//
// Every repository entry keys on TYPE, PATH, MIME (and COMP for a component), so those lists
// are shared constants: an entry's key list costs no memory of its own. A list takes a block
// of its own only when it stops being a prefix of that sequence.
//===----------------------------------------------------------------------===//
#include "kiv/persist/GSearchList.h"

#include <cstdint>
#include <new>

struct GSearchList::KeyTable {
    uint32_t count;
    uint32_t capacity; // 0 for a shared constant list
    unsigned long *ids;
};

namespace {

using KeyTable = GSearchList::KeyTable;

// Id2Int at compile time: these lists must be whole before any static entry is built.
constexpr unsigned long Code(const char (&t)[5]) {
    return static_cast<unsigned long>(uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 |
                                      uint32_t(uint8_t(t[2])) << 16 |
                                      uint32_t(uint8_t(t[3])) << 24);
}

const unsigned kStandardKeys = 4;
unsigned long standardIds[kStandardKeys] = {Code("TYPE"), Code("PATH"), Code("MIME"), Code("COMP")};
// shared[i] holds the first i + 1 standard keys. Never written: capacity 0 sends every change
// to a list of the entry's own.
KeyTable shared[kStandardKeys] = {{1, 0, standardIds},
                                  {2, 0, standardIds},
                                  {3, 0, standardIds},
                                  {4, 0, standardIds}};

// An owned list with room for capacity keys: header and keys in one block.
KeyTable *MakeOwned(uint32_t capacity, const KeyTable *from) {
    void *block = ::operator new(sizeof(KeyTable) + capacity * sizeof(unsigned long));
    auto *t = static_cast<KeyTable *>(block);
    t->count = from ? from->count : 0;
    t->capacity = capacity;
    t->ids = reinterpret_cast<unsigned long *>(t + 1);
    for (uint32_t i = 0; i < t->count; ++i)
        t->ids[i] = from->ids[i];
    return t;
}

void Drop(KeyTable *t) {
    if (t && t->capacity)
        ::operator delete(t);
}

} // namespace

GSearchList::GSearchList() : keys(nullptr) {}
GSearchList::~GSearchList() {
    Drop(keys);
}

void GSearchList::Insert(unsigned long id) {
    uint32_t n = keys ? keys->count : 0;
    if ((!keys || keys->capacity == 0) && n < kStandardKeys && standardIds[n] == id) {
        keys = &shared[n];
        return;
    }
    if (!keys || keys->capacity == 0 || keys->capacity == n) { // none, shared or full
        KeyTable *grown = MakeOwned(n < 4 ? 8 : 2 * n, keys);
        Drop(keys);
        keys = grown;
    }
    keys->ids[keys->count++] = id;
}

void GSearchList::TakeStandard(unsigned n) {
    Drop(keys);
    keys = n >= 1 && n <= kStandardKeys ? &shared[n - 1] : nullptr;
}

bool GSearchList::Remove(unsigned long index) {
    if (index >= Size())
        return false;
    if (keys->capacity == 0)
        keys = MakeOwned(keys->count, keys);
    for (unsigned long i = index + 1; i < keys->count; ++i)
        keys->ids[i - 1] = keys->ids[i];
    --keys->count;
    return true;
}

unsigned long GSearchList::Size() {
    return keys ? keys->count : 0;
}

unsigned long GSearchList::operator[](unsigned long index) {
    return index < Size() ? keys->ids[index] : 0;
}
