//===- persist/GDataMap.cpp - Typed attributes in one flat buffer -------------===//
#include "kiv/persist/GDataMap.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <typeinfo>

#include <emmintrin.h>

#include "kiv/core/GId.h"
#include "kiv/persist/FlatBytes.h"
#include "kiv/persist/FlatCheck.h"
#include "kiv/persist/GAttribute.h"
#include "kiv/persist/GVoidAttrib.h"
#include "kiv/platform/GMemory.h"
#include "kiv/platform/GString.h"

using namespace Flat;

namespace {

// An empty map's first block: the header and room for a few small records.
const unsigned long kFirstBlock = 64;
// A map that found no memory for its first block reads this one: empty, lent and without room,
// so every write asks for a block of its own first and fails cleanly when none comes. Read-only,
// so no map can change what the others read.
alignas(4) const unsigned char kNoBlock[kMapHeader] = {kMapHeader, 0, 0, 0, 0, 0, 0, 0};
const char kSetRefused[] = "GAttribute could not be set!\n";
const unsigned long kNone = ~0ul;

// Points a at a record already known to lie inside the map.
[[gnu::always_inline]] inline void Point(unsigned char *base, const unsigned char *record,
                                         GAttribute *a) {
    a->id = Get32(record + kRecId);
    a->type = Get32(record + kRecType);
    a->elementSize = record[kRecElementSize];
    a->count = Get32(record + kRecCount);
    a->data = base + Get32(record + kRecDataOffset);
    a->borrowed = true;
}

// Points a at a record already known to lie inside the map, and lets it read its value.
[[gnu::always_inline]] inline bool Bind(unsigned char *base, const unsigned char *record,
                                        GAttribute *a) {
    Point(base, record, a);
    if (!a->Reset()) {
        Output << "Could not reset the data structure.";
        return false;
    }
    return true;
}

// The index past the flat bytes. Up to kScanned records it is their identifiers in record
// order, padded to whole groups of four with copies of the first one, which a match finds
// first anyway. Larger maps hash them: a header (the hash's shift, an identifier no record
// has, which marks a free slot, and the bucket mask), buckets of four identifiers, then each
// slot's record position. A bucket with a free slot ends a search; at most half the slots are
// used, so one always does.
const uint32_t kScanned = 32;
const unsigned long kHashHeader = 16;

// With the fields (kFieldsIndexed, up to kFieldsMost records), the index starts on 16 bytes
// past the flat bytes with eight identifiers (padded as the plain index pads them), then an
// entry of 16 bytes for each record, what a search by id fills into the attribute, laid out
// as the attribute's words from its identifier on: dataOffset (where the identifier goes,
// which the search knows), type, elementSize (and three zeros), count.
const unsigned long kFieldsEntry = 16, kFieldsMost = 8, kFieldsIds = 4 * kFieldsMost;
inline unsigned long FieldsAt(unsigned long used) {
    return (used + 15) & ~15ul;
}
inline unsigned long FieldsEnd(unsigned long used, unsigned long n) {
    return FieldsAt(used) + kFieldsEntry * n + kFieldsIds;
}

// The buckets of a hashed index of n records: a power of two holding twice n.
inline uint32_t Buckets(uint32_t n) {
    uint32_t b = 1;
    while (2 * b < n)
        b *= 2;
    return b;
}

// The top bits of a 64-bit product: identifiers are often four letters counting up, which the
// low word of a product spreads badly over few buckets.
inline uint32_t Bucket(uint32_t key, uint32_t shift) {
    return uint32_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> shift);
}

inline __m128i Group(const unsigned char *at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

inline uint32_t Matches(__m128i got, __m128i want) {
    return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(got, want))));
}

inline unsigned long FindHashed(const unsigned char *index, uint32_t key) {
    uint32_t shift, free, mask;
    std::memcpy(&shift, index, 4);
    std::memcpy(&free, index + 4, 4);
    std::memcpy(&mask, index + 8, 4);
    if (key == free)
        return kNone;
    const unsigned char *buckets = index + kHashHeader;
    const unsigned char *positions = buckets + 16ul * (mask + 1);
    const __m128i want = _mm_set1_epi32(int(key)), empty = _mm_set1_epi32(int(free));
    for (uint32_t b = Bucket(key, shift);; b = (b + 1) & mask) {
        __m128i got = Group(buckets + 16ul * b);
        if (uint32_t hit = Matches(got, want)) {
            uint32_t pos;
            std::memcpy(&pos, positions + 16ul * b + 4ul * unsigned(__builtin_ctz(hit)), 4);
            return pos;
        }
        if (Matches(got, empty))
            return kNone;
    }
}

// The position of the one record of n up to kScanned whose identifier is key, or kNone.
[[gnu::always_inline]] inline unsigned long FindScanned(const unsigned char *index, uint32_t n,
                                                        uint32_t key) {
    // Every group compared and the lowest match taken, with no branch on where it lies: a
    // map searched at random would mispredict one.
    const __m128i want = _mm_set1_epi32(int(key));
    uint32_t hits = Matches(Group(index), want);
    if (n > 4)
        hits |= Matches(Group(index + 16), want) << 4;
    if (n > 8) [[unlikely]]
        for (uint32_t i = 8; i < n; i += 4)
            hits |= Matches(Group(index + 4ul * i), want) << i;
    return hits ? unsigned(__builtin_ctz(hits)) : kNone;
}

// The position of the one record whose identifier is key, or kNone.
inline unsigned long IndexFind(const unsigned char *index, uint32_t n, unsigned long key) {
    if (key > UINT32_MAX) // no identifier is that wide
        return kNone;
    if (n <= kScanned)
        return FindScanned(index, n, uint32_t(key));
    return FindHashed(index, uint32_t(key));
}

// The position of the record a search finds, or kNone; the cursors move as the mode says.
// ids: the identifier index, when there is one (only with uniqueIds).
[[gnu::always_inline]] inline unsigned long Search(const unsigned char *base,
                                                   const unsigned char *table, uint32_t n,
                                                   bool uniqueIds, const unsigned char *ids,
                                                   unsigned long key, GDataMapSearchType mode,
                                                   uint32_t &idCursor, uint32_t &typeCursor) {
    switch (mode) {
    case SearchById:
    case SearchByIdCursor:
        // With no identifier twice the index holds the one match, if any.
        if (uniqueIds && ids) {
            unsigned long at = IndexFind(ids, n, key);
            idCursor = at == kNone ? 0 : uint32_t(at);
            return at;
        }
        // With no identifier twice a match is the lowest one: the record after the last one
        // found (the first after the last: maps are mostly read in order, again and again), or
        // that one again, is tried first.
        if (uniqueIds) {
            uint32_t next = idCursor + 1 < n ? idCursor + 1 : 0;
            if (next < n && Get32(base + Get32(table + size_t{4} * next) + kRecId) == key)
                return idCursor = next;
            if (idCursor < n && Get32(base + Get32(table + size_t{4} * idCursor) + kRecId) == key)
                return idCursor;
        }
        // Looking below the cursor first and then from it on finds the lowest match either way.
        for (uint32_t i = 0; i < n; ++i)
            if (Get32(base + Get32(table + size_t{4} * i) + kRecId) == key) {
                idCursor = i;
                return i;
            }
        idCursor = 0;
        return kNone;
    case SearchByType:
    case SearchByTypeCursor:
        for (uint32_t i = mode == SearchByType ? 0 : typeCursor; i < n; ++i)
            if (Get32(base + Get32(table + size_t{4} * i) + kRecType) == key) {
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

// These words once held an array object and three pointers into it (two of them always
// store + 4 and store + 8); the size and alignment add-ons see are the same.
struct GDataMap::Fields {
    unsigned char *store; // the flat form, in one block of capacity bytes from Mem, or lent
    unsigned long capacity;
    // The identifier index past the flat bytes (IdIndex), or null; set only while kIndexed is.
    unsigned char *index;
    unsigned long flags;
    uint32_t idCursor;
    uint32_t typeCursor;
};
static_assert(sizeof(GDataMap) == 48 && alignof(GDataMap) == 8,
              "add-ons allocate and derive from maps of this size");

GDataMap::Fields &GDataMap::F() {
    static_assert(sizeof(GDataMap::Fields) <= sizeof(GDataMap::fields) &&
                      alignof(GDataMap::Fields) <= 8,
                  "the fields fit the bytes kept for them");
    static_assert(std::is_trivially_destructible_v<GDataMap::Fields>);
    return *std::launder(reinterpret_cast<Fields *>(fields));
}
const GDataMap::Fields &GDataMap::F() const {
    return *std::launder(reinterpret_cast<const Fields *>(fields));
}
const unsigned char *GDataMap::Bytes() const {
    return F().store;
}
unsigned long GDataMap::Flags() const {
    return F().flags;
}
unsigned long GDataMap::GetIdCursor() const {
    return F().idCursor;
}
unsigned long GDataMap::GetTypeCursor() const {
    return F().typeCursor;
}
unsigned char *GDataMap::Record(unsigned long pos) {
    return F().store + Offset(pos);
}
void GDataMap::HandOut() {
    F().flags &= ~static_cast<unsigned long>(kKnownSound);
}

GDataMap::GDataMap() {
    new (fields) Fields{nullptr, 0, nullptr, 0, 0, 0};
    Init();
}

GDataMap::GDataMap(GDataMap &other) {
    new (fields) Fields{nullptr, 0, nullptr, 0, 0, 0};
    // The common case, a map no one else wrote, straight into a block of its own.
    // Its identifier index comes along, so the copy searches as fast from the start.
    // The identifiers come last in either kind of index.
    unsigned long size = other.Used();
    bool indexed = other.F().index != nullptr;
    if (indexed)
        size = static_cast<unsigned long>(other.F().index - other.F().store) +
               ((other.F().flags & kFieldsIndexed) ? kFieldsIds + kFieldsEntry * other.Count()
                                                   : IndexBytes(other.Count()));
    if ((other.F().flags & kKnownSound) &&
        (F().store = static_cast<unsigned char *>(Mem.Alloc(size)))) {
        std::memcpy(F().store, other.F().store, size);
        F().capacity = size;
        F().index = indexed ? F().store + (other.F().index - other.F().store) : nullptr;
        F().flags = other.F().flags & (indexed ? kMarks | kIndexBits : kMarks);
        return;
    }
    *this = other;
}

GDataMap::GDataMap(unsigned char *soundBytes, unsigned long size) {
    new (fields) Fields{soundBytes, size, nullptr, kLent | kKnownSound | kIdsUnlooked, 0, 0};
}

GDataMap::~GDataMap() {
    if (!(F().flags & kLent))
        Mem.Free(F().store);
}

uint32_t GDataMap::Offset(unsigned long pos) const {
    return Get32(F().store + kMapHeader + 4 * pos);
}
uint32_t GDataMap::Used() const {
    return Get32(F().store);
}
uint32_t GDataMap::Count() const {
    return Get32(F().store + 4);
}
void GDataMap::SetUsed(uint32_t v) {
    Put32(F().store, v);
}
void GDataMap::SetCount(uint32_t v) {
    Put32(F().store + 4, v);
}

void GDataMap::Init() {
    MakeEmpty();
    F().idCursor = F().typeCursor = 0;
}

void GDataMap::Take(unsigned char *block, unsigned long size) {
    if (F().store && !(F().flags & kLent))
        Mem.Free(F().store);
    F().flags &= ~static_cast<unsigned long>(kLent | kIndexBits);
    F().index = nullptr;
    F().store = block;
    F().capacity = size;
}

// A fresh block, filled before the old one goes: bytes may be this map's own.
bool GDataMap::CopyIn(const unsigned char *bytes, unsigned long size, unsigned long marks) {
    if (F().store && size <= F().capacity && !Holds(bytes, size)) {
        // A refill that fits the block held (a hub rebuilding messages): nothing allocated.
        std::memcpy(F().store, bytes, size);
        F().flags = (F().flags & ~(kMarks | kIndexBits)) | marks;
        F().index = nullptr;
        return true;
    }
    unsigned char *block = static_cast<unsigned char *>(Mem.Alloc(size));
    if (!block)
        return false;
    std::memcpy(block, bytes, size);
    Take(block, size);
    F().flags = (F().flags & ~kMarks) | marks;
    return true;
}

// Whether no identifier occurs twice among the records of a sound map; larger maps are not
// looked at and search the plain way.
unsigned long GDataMap::CheckedMarks(const unsigned char *bytes) {
    uint32_t n = Get32(bytes + 4);
    if (n > 32)
        return kKnownSound;
    uint32_t ids[32];
    for (uint32_t i = 0; i < n; ++i) {
        ids[i] = Get32(bytes + Get32(bytes + kMapHeader + size_t{4} * i) + kRecId);
        for (uint32_t j = 0; j < i; ++j)
            if (ids[j] == ids[i])
                return kKnownSound;
    }
    return kKnownSound | kUniqueIds;
}

void GDataMap::MakeEmpty() {
    if (auto *block = static_cast<unsigned char *>(Mem.Alloc(kFirstBlock))) {
        Take(block, kFirstBlock);
        SetUsed(kMapHeader);
        SetCount(0);
    } else {
        Take(const_cast<unsigned char *>(kNoBlock), 0);
        F().flags |= kLent;
    }
    F().flags = (F().flags & ~kMarks) | kKnownSound | kUniqueIds;
}

void GDataMap::LookAtIds() {
    if (F().flags & kKnownSound)
        F().flags |= CheckedMarks(F().store) & kUniqueIds;
    F().flags &= ~static_cast<unsigned long>(kIdsUnlooked);
}

bool GDataMap::IdIndex() {
    if (F().index)
        return true;
    uint32_t n = Count();
    unsigned long at = IndexAt();
    if (n == 0)
        return false;
    // Never grown here: payloads found before may still be read where they are. A small map
    // takes the fields too when the block has room for them.
    if (F().flags & kLent)
        return false;
    bool withFields = n <= kFieldsMost && FieldsEnd(Used(), n) <= F().capacity;
    unsigned long ids = withFields ? kFieldsIds : IndexBytes(n);
    if (withFields)
        at = FieldsAt(Used());
    else if (at + ids > F().capacity)
        return false;
    std::memset(F().store + Used(), 0, at - Used()); // a copy takes these bytes along
    unsigned char *index = F().store + at;
    if (n <= kScanned) {
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned char *rec = Record(i);
            uint32_t id = Get32(rec + kRecId);
            std::memcpy(index + 4ul * i, &id, 4);
            if (!withFields)
                continue;
            unsigned char *entry = index + kFieldsIds + kFieldsEntry * i;
            uint32_t words[4] = {Get32(rec + kRecDataOffset), Get32(rec + kRecType),
                                 rec[kRecElementSize], Get32(rec + kRecCount)};
            std::memcpy(entry, words, sizeof words);
        }
        for (unsigned long i = n; i < ids / 4; ++i)
            std::memcpy(index + 4 * i, index, 4);
    } else {
        // The free mark: an identifier no record has, past the highest or below the lowest
        // (one pass), or failing both the first free one of a scattered sequence.
        uint32_t buckets = Buckets(n), shift = 64;
        for (uint32_t b = buckets; b > 1; b /= 2)
            --shift;
        unsigned char *slots = index + kHashHeader;
        unsigned char *positions = slots + 16ul * buckets;
        uint32_t lowest = UINT32_MAX, highest = 0;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t id = Get32(Record(i) + kRecId);
            lowest = id < lowest ? id : lowest;
            highest = id > highest ? id : highest;
        }
        uint32_t free = highest < UINT32_MAX ? highest + 1 : lowest > 0 ? lowest - 1 : 0x9E3779B9u;
        for (uint32_t i = 0; highest == UINT32_MAX && lowest == 0 && i < n;)
            if (Get32(Record(i) + kRecId) == free)
                free = free * 1664525u + 1013904223u, i = 0;
            else
                ++i;
        uint32_t mask = buckets - 1;
        std::memcpy(index, &shift, 4);
        std::memcpy(index + 4, &free, 4);
        std::memcpy(index + 8, &mask, 4);
        std::memset(index + 12, 0, kHashHeader - 12);
        for (uint32_t s = 0; s < 4 * buckets; ++s) {
            std::memcpy(slots + 4ul * s, &free, 4);
            std::memset(positions + 4ul * s, 0, 4);
        }
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t id = Get32(Record(i) + kRecId);
            for (uint32_t b = Bucket(id, shift);; b = (b + 1) & (buckets - 1)) {
                uint32_t s = 0, got = 0;
                for (; s < 4; ++s) {
                    std::memcpy(&got, slots + 16ul * b + 4ul * s, 4);
                    if (got == free || got == id)
                        break;
                }
                if (s == 4)
                    continue;
                if (got == id) { // an identifier twice after all: searched the plain way
                    F().flags &= ~static_cast<unsigned long>(kUniqueIds);
                    return false;
                }
                std::memcpy(slots + 16ul * b + 4ul * s, &id, 4);
                std::memcpy(positions + 16ul * b + 4ul * s, &i, 4);
                break;
            }
        }
    }
    F().index = index;
    F().flags |= withFields ? kIndexBits : kIndexed;
    return true;
}

bool GDataMap::Holds(const void *p, unsigned long size) const {
    uintptr_t lo = reinterpret_cast<uintptr_t>(F().store);
    uintptr_t hi = lo + F().capacity;
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    return size && at < hi && at + size > lo;
}

bool GDataMap::PayloadSound(const GAttribute &a) {
    unsigned long bytes = static_cast<unsigned long>(a.elementSize) * a.count;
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
    bool twice = FindAttrib(a.id, SearchByIdCursor);
    if (twice && ReplaceAttrib(a))
        return true;
    F().idCursor = F().typeCursor = 0;
    if (!a.Set() || !PayloadSound(a)) {
        Output << kSetRefused;
        return false;
    }
    unsigned long payload = static_cast<unsigned long>(a.elementSize) * a.count;
    unsigned long size = payload + kRecordHeader;
    unsigned long used = Used();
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

    // The block keeps room for the identifier index too, which a search may make but never
    // grows the block for; short of memory, the record alone is enough. It grows for a small
    // map's fields as well when doubling it, as it grows anyway, makes their room: an add
    // larger than the block gets only what it needs and the identifiers.
    unsigned long want = used + 4 + size;
    unsigned long records = Count() + 1ul;
    unsigned long roomy = ((want + 3) & ~3ul) + IndexBytes(records);
    unsigned long full = FieldsEnd(want, records);
    bool fieldsRoom = records <= kFieldsMost && full > F().capacity && full <= 2 * F().capacity;
    if (roomy > F().capacity || fieldsRoom) {
        unsigned long grown = F().capacity * 2 > roomy ? F().capacity * 2 : roomy;
        unsigned char *block = static_cast<unsigned char *>(Mem.Alloc(grown));
        if (!block && want > F().capacity) { // the map stays as it was
            Mem.Free(held);
            return false;
        }
        if (block) {
            Mem.Copy(block, F().store, used);
            Take(block, grown);
        }
    }
    F().flags &= ~static_cast<unsigned long>(kIndexBits); // the records move
    F().index = nullptr;
    unsigned char *base = F().store;
    uint32_t n = Count();
    unsigned long tableEnd = kMapHeader + 4ul * n;
    std::memmove(base + tableEnd + 4, base + tableEnd, used - tableEnd); // overlapping ranges
    used += 4;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t at = Get32(base + kMapHeader + size_t{4} * i) + 4;
        Put32(base + kMapHeader + size_t{4} * i, at);
        unsigned char *rec = base + at;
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

    Put32(base + kMapHeader + size_t{4} * n, start);
    SetUsed(uint32_t(used + size));
    SetCount(n + 1);
    if (twice)
        F().flags &= ~static_cast<unsigned long>(kUniqueIds);
    return true;
}

// Writes only a payload already found sound, of the stored size: the map stays sound.
bool GDataMap::ReplaceAttrib(GAttribute &a) {
    uint32_t n = Count();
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
    unsigned long mark = F().flags;
    bool loaded = LoadAttribute(Record(pos), &stored);
    F().flags = mark; // stored is ours and ends here
    if (!loaded)
        return false;
    if (a.id != stored.id || a.type != stored.type || a.elementSize != stored.elementSize ||
        a.count != stored.count)
        return false;
    // The value may have been read from this record or overlap it.
    unsigned long payload = static_cast<unsigned long>(a.elementSize) * a.count;
    if (payload)
        std::memmove(stored.data, a.data, payload);
    return true;
}

bool GDataMap::RemAttrib(unsigned long) {
    F().idCursor = F().typeCursor = 0;
    return false;
}

// record may come from anywhere: it must be a header inside the records, and its payload too.
bool GDataMap::LoadAttribute(const unsigned char *record, GAttribute *a) {
    if (!a || !record)
        return false;
    unsigned char *base = F().store;
    unsigned long used = Used();
    uintptr_t at = reinterpret_cast<uintptr_t>(record), lo = reinterpret_cast<uintptr_t>(base);
    if (at < lo + kMapHeader || at - lo > used || used - (at - lo) < kRecordHeader)
        return false;
    unsigned long dataOffset = Get32(record + kRecDataOffset);
    unsigned long payload =
        static_cast<unsigned long>(record[kRecElementSize]) * Get32(record + kRecCount);
    if (dataOffset > used || payload > used - dataOffset)
        return false;
    HandOut();
    return Bind(base, record, a);
}

namespace {

[[gnu::noinline, gnu::cold]] bool ResetRefused() {
    Output << "Could not reset the data structure.";
    return false;
}

// Out of line, so the search that calls it last needs no frame of its own.
[[gnu::noinline]] bool ResetAfterPoint(GAttribute *a) {
    return a->Reset() || ResetRefused();
}

// Fills a from a record known to lie inside the map. A plain GVoidAttrib reads nothing back,
// so its Reset, which only says yes, is not called.
[[gnu::always_inline]] inline bool BindFast(unsigned char *base, const unsigned char *record,
                                            GAttribute *a) {
    Point(base, record, a);
    if (&typeid(*a) == &typeid(GVoidAttrib))
        return true;
    return ResetAfterPoint(a);
}

// What a search by id through the index answers: the cursor on the record found (0 after a
// miss), the map's bytes handed out (kKnownSound dropped, written only when it changes) and a
// pointed at the record.
[[gnu::always_inline]] inline bool Answer(unsigned char *store, unsigned long pos,
                                          uint32_t &idCursor, unsigned long &flags,
                                          unsigned long knownSound, GAttribute *a) {
    if (pos == kNone) {
        idCursor = 0;
        return false;
    }
    idCursor = uint32_t(pos);
    if (flags & knownSound)
        flags &= ~knownSound;
    return BindFast(store, store + Get32(store + kMapHeader + 4 * pos), a);
}

// The attribute's words that an entry of the fields mirrors, from its identifier on; its
// layout is frozen for add-ons, so this holds for good.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(GAttribute, type) == offsetof(GAttribute, id) + 4 &&
                  offsetof(GAttribute, elementSize) == offsetof(GAttribute, id) + 8 &&
                  offsetof(GAttribute, count) == offsetof(GAttribute, id) + 12 &&
                  sizeof(GAttribute::elementSize) == 1,
              "an entry of the fields is the attribute's words from its identifier on");
#pragma GCC diagnostic pop

// Fills a from a record's entry among the fields kept in the index: one copy of the entry,
// then the identifier (key, which the search matched) over the dataOffset it carried.
[[gnu::always_inline]] inline bool PointFields(unsigned char *store, const unsigned char *entry,
                                               uint32_t key, GAttribute *a) {
    uint32_t dataOffset;
    std::memcpy(&dataOffset, entry, 4);
    std::memcpy(&a->id, entry, kFieldsEntry);
    a->id = key;
    a->data = store + dataOffset;
    a->borrowed = true;
    if (&typeid(*a) == &typeid(GVoidAttrib)) [[likely]]
        return true;
    return ResetAfterPoint(a);
}

// The same for a hashed index, out of line so that the small maps' search needs no frame.
[[gnu::noinline]] bool AnswerHashed(unsigned char *store, const unsigned char *index, uint32_t key,
                                    uint32_t &idCursor, unsigned long &flags,
                                    unsigned long knownSound, GAttribute *a) {
    return Answer(store, FindHashed(index, uint32_t(key)), idCursor, flags, knownSound, a);
}

} // namespace

// The common case first, with as little as possible around it: a search by id in a small map
// with no identifier twice whose index holds the fields, which answer a hit without the
// record's header. Reading the number of records from the flags, not the bytes, saves a load.
bool GDataMap::FindAttrib(GAttribute *a, unsigned long key, GDataMapSearchType mode) {
    Fields &f = F();
    // Modes by id only, and no key wider than an identifier: both in one test.
    bool byId = a && static_cast<unsigned long>(mode) + 2 * (key >> 32) <= SearchByIdCursor;
    if (!(f.flags & kFieldsIndexed)) [[unlikely]] {
        // A large map's hashed index, straight from here as well.
        if (byId && f.index && Count() > kScanned)
            return AnswerHashed(f.store, f.index, uint32_t(key), f.idCursor, f.flags, kKnownSound,
                                a);
        return FindAttribIndexed(a, key, mode);
    }
    if (!byId) [[unlikely]]
        return FindAttribIndexed(a, key, mode);
    // The eight identifiers, each compared; the lowest match is the record (padding copies the
    // first). Two lanes of the mask a record.
    const __m128i want = _mm_set1_epi32(int(uint32_t(key)));
    __m128i low = _mm_cmpeq_epi32(Group(f.index), want);
    __m128i high = _mm_cmpeq_epi32(Group(f.index + 16), want);
    uint32_t hits = uint32_t(_mm_movemask_epi8(_mm_packs_epi32(low, high)));
    if (!hits) {
        f.idCursor = 0;
        return false;
    }
    unsigned long lane = unsigned(__builtin_ctz(hits)); // twice the record's position
    // As Answer does: the cursor on the record, the bytes handed out.
    f.idCursor = uint32_t(lane / 2);
    if (f.flags & kKnownSound) [[unlikely]]
        f.flags &= ~static_cast<unsigned long>(kKnownSound);
    return PointFields(f.store, f.index + kFieldsIds + kFieldsEntry / 2 * lane, uint32_t(key), a);
}

// The index answers by its identifiers, when there is one (only with kUniqueIds and the
// identifiers looked at); the record's header is read.
bool GDataMap::FindAttribIndexed(GAttribute *a, unsigned long key, GDataMapSearchType mode) {
    Fields &f = F();
    if (!f.index) [[unlikely]]
        return FindAttribSearched(a, key, mode);
    if (!a || ((key >> 32 << 1) | static_cast<unsigned long>(mode)) > SearchByIdCursor) [[unlikely]]
        return FindAttribSearched(a, key, mode);
    uint32_t n = Count();
    if (n > kScanned)
        return AnswerHashed(f.store, f.index, uint32_t(key), f.idCursor, f.flags, kKnownSound, a);
    return Answer(f.store, FindScanned(f.index, n, uint32_t(key)), f.idCursor, f.flags, kKnownSound,
                  a);
}

bool GDataMap::FindAttribSearched(GAttribute *a, unsigned long key, GDataMapSearchType mode) {
    if (F().flags & kIdsUnlooked)
        LookAtIds();
    const unsigned char *ids = (F().flags & kUniqueIds) && IdIndex() ? F().index : nullptr;
    unsigned long pos = Search(F().store, F().store + kMapHeader, Count(), F().flags & kUniqueIds,
                               ids, key, mode, F().idCursor, F().typeCursor);
    if (pos == kNone || !a)
        return false;
    HandOut();
    return BindFast(F().store, Record(pos), a);
}

void GDataMap::PlaceIdCursor(unsigned long pos) {
    F().idCursor = uint32_t(pos);
}

bool GDataMap::FindAttrib(unsigned long key, GDataMapSearchType mode) {
    if (mode == SearchByIndex)
        return true;
    if (F().flags & kIdsUnlooked)
        LookAtIds();
    bool indexed = (F().flags & kUniqueIds) && F().index;
    return Search(F().store, F().store + kMapHeader, Count(), F().flags & kUniqueIds,
                  indexed ? F().index : nullptr, key, mode, F().idCursor, F().typeCursor) != kNone;
}

unsigned long GDataMap::GetNumAttributes() {
    return Count();
}
unsigned char *GDataMap::GetBuffer() {
    if (F().store == kNoBlock)
        MakeEmpty(); // the caller may write what it gets: a block of the map's own, if any
    F().flags &= ~(kMarks | kIndexBits); // the record headers too may change now
    F().index = nullptr;
    return F().store;
}
unsigned long GDataMap::GetBufferSize() {
    return Used();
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

// Bytes checked here, now or by the caller: the map is sound, and its identifiers are looked
// at once. Out of memory, the map stays as it was.
bool GDataMap::TakeSound(const unsigned char *bytes, unsigned long size) {
    return CopyIn(bytes, size, CheckedMarks(bytes));
}

GDataMap &GDataMap::operator=(GDataMap &other) {
    if (&other == this)
        return *this;
    if (!(other.F().flags & kKnownSound))
        SetBuffer(other.F().store, other.Used());
    else if (!CopyIn(other.F().store, other.Used(),
                     other.F().flags & kMarks)) // no one else wrote it
        MakeEmpty();                            // out of memory, as a failed check leaves it
    return *this;
}

bool GDataMap::operator==(GDataMap &other) {
    // The attributes below only read and end here: neither map hands anything out.
    unsigned long mine = F().flags, theirs = other.F().flags;
    bool same = SameKeys(other);
    F().flags = (F().flags & ~kKnownSound) | (mine & kKnownSound);
    other.F().flags = (other.F().flags & ~kKnownSound) | (theirs & kKnownSound);
    return same;
}

bool GDataMap::SameKeys(GDataMap &other) {
    for (unsigned long k = 0; k < searchList.Size(); ++k) {
        unsigned long key = searchList[k];
        GVoidAttrib mine, theirs;
        if (!FindAttrib(&mine, key, SearchByIdCursor) ||
            !other.FindAttrib(&theirs, key, SearchByIdCursor))
            return false;
        if (mine.Size() != theirs.Size())
            return false;
        if (!Mem.Comp(mine.data, theirs.data,
                      static_cast<unsigned long>(theirs.elementSize) * theirs.count))
            return false;
    }
    return true;
}
