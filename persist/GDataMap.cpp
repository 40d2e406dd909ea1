//===- persist/GDataMap.cpp - Typed attributes in one flat buffer -------------===//
#include "persist/GDataMap.h"

#include <cstring>
#include <new>

#include "core/GId.h"
#include "persist/FlatBytes.h"
#include "persist/FlatCheck.h"
#include "persist/GAttribute.h"
#include "persist/GVoidAttrib.h"
#include "platform/GMemory.h"
#include "platform/GString.h"

using namespace Flat;

namespace {

const unsigned long kBlock = 256;
const char kSetRefused[] = "GAttribute could not be set!\n";
const unsigned long kNone = ~0ul;

// Points a at a record already known to lie inside the map, and lets it read its value.
bool Bind(unsigned char *base, const unsigned char *record, GAttribute *a) {
    a->id = Get32(record + kRecId);
    a->type = Get32(record + kRecType);
    a->elementSize = record[kRecElementSize];
    a->count = Get32(record + kRecCount);
    a->data = base + Get32(record + kRecDataOffset);
    a->borrowed = true;
    if (!a->Reset()) {
        Output << "Could not reset the data structure.";
        return false;
    }
    return true;
}

// The position of the record a search finds, or kNone; the cursors move as the mode says.
unsigned long Search(const unsigned char *base, const uint32_t *table, uint32_t n,
                     unsigned long key, GDataMapSearchType mode, uint32_t &idCursor,
                     uint32_t &typeCursor) {
    switch (mode) {
    case SearchById:
    case SearchByIdCursor:
        // Looking below the cursor first and then from it on finds the lowest match either way.
        for (uint32_t i = 0; i < n; ++i)
            if (Get32(base + table[i] + kRecId) == key) {
                idCursor = i;
                return i;
            }
        idCursor = 0;
        return kNone;
    case SearchByType:
    case SearchByTypeCursor:
        for (uint32_t i = mode == SearchByType ? 0 : typeCursor; i < n; ++i)
            if (Get32(base + table[i] + kRecType) == key) {
                typeCursor = i;
                return i;
            }
        typeCursor = 0;
        return kNone;
    case SearchByIndex:
        return key < n ? key : kNone;
    }
    return kNone;
}

} // namespace

GDataMap::GDataMap()
    : buffer(nullptr), sizeWord(nullptr), offsetTable(nullptr), countWord(nullptr), idCursor(0),
      typeCursor(0) {
    Init();
}

GDataMap::GDataMap(GDataMap &other)
    : buffer(nullptr), sizeWord(nullptr), offsetTable(nullptr), countWord(nullptr), idCursor(0),
      typeCursor(0) {
    SetBuffer(other.GetBuffer(), other.GetBufferSize());
}

GDataMap::GDataMap(const unsigned char *soundBytes, unsigned long size)
    : buffer(nullptr), sizeWord(nullptr), offsetTable(nullptr), countWord(nullptr), idCursor(0),
      typeCursor(0) {
    if (!TakeSound(soundBytes, size))
        throw std::bad_alloc(); // only the repository's loader makes these, and it catches
}

GDataMap::~GDataMap() {
    delete buffer;
}

void GDataMap::Init() {
    MakeEmpty();
    idCursor = typeCursor = 0;
}

// An empty flat form in a fresh array of size 0; the header lives in the block beyond it.
void GDataMap::MakeEmpty() {
    delete buffer;
    buffer = new Gtl::GrowableArray<unsigned char>(0, kBlock);
    Refresh();
    *sizeWord = kMapHeader;
    *countWord = 0;
}

void GDataMap::Refresh() {
    unsigned char *base = buffer->Array();
    sizeWord = reinterpret_cast<uint32_t *>(base);
    countWord = reinterpret_cast<uint32_t *>(base + 4);
    offsetTable = reinterpret_cast<uint32_t *>(base + kMapHeader);
}

bool GDataMap::Holds(const void *p, unsigned long size) const {
    uintptr_t lo = reinterpret_cast<uintptr_t>(buffer->Array());
    uintptr_t hi = lo + buffer->NumBlocks() * buffer->BlockSize();
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    return size && at < hi && at + size > lo;
}

bool GDataMap::PayloadSound(const GAttribute &a) {
    unsigned long bytes = (unsigned long)a.elementSize * a.count;
    if (bytes && !a.data)
        return false;
    static const uint32_t kStr = Id2Int("STR ");
    static const uint32_t kMap = Id2Int("DMAP");
    if (a.type == kStr)
        return bytes && a.data[bytes - 1] == 0;
    if (a.type == kMap)
        return a.elementSize == 1 && CheckDataMap(a.data, bytes, nullptr);
    return true;
}

bool GDataMap::AddAttrib(GAttribute &a) {
    if (FindAttrib(a.id, SearchByIdCursor) && ReplaceAttrib(a))
        return true;
    idCursor = typeCursor = 0;
    if (!a.Set() || !PayloadSound(a)) {
        Output << kSetRefused;
        return false;
    }
    unsigned long payload = (unsigned long)a.elementSize * a.count;
    unsigned long size = payload + kRecordHeader;
    unsigned long used = *sizeWord;
    if (used + 4 + size > UINT32_MAX)
        return false; // usedSize would no longer fit its word

    // A value read from this very map points into the storage that is about to move.
    const unsigned char *source = a.data;
    unsigned char *held = nullptr;
    if (Holds(source, payload)) {
        held = static_cast<unsigned char *>(Mem.Alloc(payload));
        if (!held)
            return false;
        Mem.Copy(held, source, payload);
        source = held;
    }

    if (used + 4 + size >= buffer->Size()) {
        buffer->Resize(used + 4 + size);
        Refresh();
    }
    unsigned char *base = buffer->Array();
    uint32_t n = *countWord;
    unsigned long tableEnd = kMapHeader + 4ul * n;
    std::memmove(base + tableEnd + 4, base + tableEnd, used - tableEnd); // overlapping ranges
    used += 4;
    for (uint32_t i = 0; i < n; ++i) {
        offsetTable[i] += 4;
        unsigned char *rec = base + offsetTable[i];
        Put32(rec + kRecDataOffset, Get32(rec + kRecDataOffset) + 4);
    }

    uint32_t start = uint32_t(used);
    unsigned char *rec = base + start;
    Put32(rec + kRecId, a.id);
    Put32(rec + kRecType, a.type);
    rec[kRecElementSize] = a.elementSize;
    Put32(rec + kRecCount, a.count);
    Put32(rec + kRecDataOffset, start + uint32_t(kRecordHeader));
    rec[kRecBorrowed] = a.borrowed ? 1 : 0;
    Mem.Copy(rec + kRecordHeader, source, payload);
    Mem.Free(held);

    offsetTable[n] = start;
    *sizeWord = uint32_t(used + size);
    *countWord = n + 1;
    return true;
}

bool GDataMap::ReplaceAttrib(GAttribute &a) {
    uint32_t n = *countWord;
    unsigned long pos = 0;
    while (pos < n && Get32(Record(pos) + kRecId) != a.id)
        ++pos;
    if (pos == n)
        return false;
    if (!a.Set() || !PayloadSound(a)) {
        Output << kSetRefused;
        return false;
    }
    GVoidAttrib stored;
    if (!LoadAttribute(Record(pos), &stored))
        return false;
    if (a.id != stored.id || a.type != stored.type || a.elementSize != stored.elementSize ||
        a.count != stored.count)
        return false;
    // The value may have been read from this record or overlap it.
    unsigned long payload = (unsigned long)a.elementSize * a.count;
    if (payload)
        std::memmove(stored.data, a.data, payload);
    return true;
}

bool GDataMap::RemAttrib(unsigned long) {
    idCursor = typeCursor = 0;
    return false;
}

// record may come from anywhere: it must be a header inside the records, and its payload too.
bool GDataMap::LoadAttribute(const unsigned char *record, GAttribute *a) {
    if (!a || !record)
        return false;
    unsigned char *base = buffer->Array();
    unsigned long used = *sizeWord;
    uintptr_t at = reinterpret_cast<uintptr_t>(record), lo = reinterpret_cast<uintptr_t>(base);
    if (at < lo + kMapHeader || at - lo > used || used - (at - lo) < kRecordHeader)
        return false;
    unsigned long dataOffset = Get32(record + kRecDataOffset);
    unsigned long payload = (unsigned long)record[kRecElementSize] * Get32(record + kRecCount);
    if (dataOffset > used || payload > used - dataOffset)
        return false;
    return Bind(base, record, a);
}

bool GDataMap::FindAttrib(GAttribute *a, unsigned long key, GDataMapSearchType mode) {
    unsigned char *base = buffer->Array();
    unsigned long pos = Search(base, offsetTable, *countWord, key, mode, idCursor, typeCursor);
    return pos != kNone && a && Bind(base, base + offsetTable[pos], a);
}

bool GDataMap::FindAttrib(unsigned long key, GDataMapSearchType mode) {
    if (mode == SearchByIndex)
        return true;
    return Search(buffer->Array(), offsetTable, *countWord, key, mode, idCursor, typeCursor) !=
           kNone;
}

unsigned long GDataMap::GetNumAttributes() {
    return *countWord;
}
unsigned char *GDataMap::GetBuffer() {
    return buffer->Array();
}
unsigned long GDataMap::GetBufferSize() {
    return *sizeWord;
}

void GDataMap::SetBuffer(const unsigned char *bytes, unsigned long size) {
    SetBufferChecked(bytes, size, nullptr);
}

bool GDataMap::SetBufferChecked(const unsigned char *bytes, unsigned long size, GFlaw *flaw) {
    GFlaw found;
    if (!bytes) {
        found.reason = "no bytes given";
    } else if (CheckDataMap(bytes, size, &found) && TakeSound(bytes, size)) {
        if (flaw)
            *flaw = found;
        return true;
    }
    MakeEmpty();
    if (flaw)
        *flaw = found;
    return false;
}

// Builds the new array before dropping the old: bytes may be this map's own buffer.
bool GDataMap::TakeSound(const unsigned char *bytes, unsigned long size) {
    auto *fresh = new Gtl::GrowableArray<unsigned char>(size, kBlock);
    if (!fresh->Array()) { // out of memory: the map stays as it was
        delete fresh;
        return false;
    }
    Mem.Copy(fresh->Array(), bytes, size);
    delete buffer;
    buffer = fresh;
    Refresh();
    return true;
}

GDataMap &GDataMap::operator=(GDataMap &other) {
    SetBuffer(other.GetBuffer(), other.GetBufferSize());
    return *this;
}

bool GDataMap::operator==(GDataMap &other) {
    for (unsigned long k = 0; k < searchList.Size(); ++k) {
        unsigned long key = searchList[k];
        GVoidAttrib mine, theirs;
        if (!FindAttrib(&mine, key, SearchByIdCursor) ||
            !other.FindAttrib(&theirs, key, SearchByIdCursor))
            return false;
        if (mine.Size() != theirs.Size())
            return false;
        if (!Mem.Comp(mine.data, theirs.data, (unsigned long)theirs.elementSize * theirs.count))
            return false;
    }
    return true;
}
