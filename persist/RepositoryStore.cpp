//===- persist/RepositoryStore.cpp - A repository's entries, in order and by class id ----===//
#include "kiv/persist/RepositoryStore.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <sys/mman.h>

#include "kiv/core/GId.h"
#include "kiv/persist/FlatBytes.h"
#include "kiv/persist/FlatCheck.h"
#include "kiv/platform/GMemory.h"
#include "kiv/platform/GString.h"

namespace {

const uint32_t kGone = 0xFFFFFFFFu;

// Eight bytes a step (a class id is two steps), mixed by multiplication.
uint64_t Mix(const unsigned char *p, unsigned long n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    unsigned long i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p + i, n - i);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

// Each store takes a range of versions of its own from one count (the high word), so no two
// states of any two stores share one: a version names what a store answers, wherever it is
// asked. Within its range a store counts on its own, with no atomic for each change.
std::atomic<uint64_t> versionRanges{0};
uint64_t NewVersionRange() {
    return (versionRanges.fetch_add(1, std::memory_order_relaxed) + 1) << 32;
}

unsigned long PowerOfTwoAtLeast(unsigned long n) {
    unsigned long p = 16;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace

void RepositoryStore::AdviseLarge(void *block, unsigned long size) {
#ifdef MADV_HUGEPAGE
    const uintptr_t kHuge = 2ul << 20;
    uintptr_t lo = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t hi = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHuge - 1);
    if (hi > lo) // the aligned start as an offset into the block, not an address made up
        madvise(static_cast<unsigned char *>(block) + (lo - reinterpret_cast<uintptr_t>(block)),
                hi - lo, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

// The payload of the first COMP record, read from the flat form without moving the map's
// cursors; every offset is checked against usedSize.
bool RepositoryStore::CompHash(GDataMap &m, uint64_t &hash) {
    using namespace Flat;
    static const uint32_t kComp = Id2Int("COMP");
    const unsigned char *b = m.GDataMap::GetBuffer();
    unsigned long used = m.GDataMap::GetBufferSize();
    if (!b || used < kMapHeader)
        return false;
    unsigned long n = Get32(b + 4);
    if (n > (used - kMapHeader) / 4)
        return false;
    for (unsigned long i = 0; i < n; ++i) {
        unsigned long at = Get32(b + kMapHeader + 4 * i);
        if (at > used || used - at < kRecordHeader || Get32(b + at + kRecId) != kComp)
            continue;
        unsigned long size =
            static_cast<unsigned long>(b[at + kRecElementSize]) * Get32(b + at + kRecCount);
        unsigned long data = Get32(b + at + kRecDataOffset);
        if (data > used || size > used - data)
            return false;
        hash = Mix(b + data, size);
        return true;
    }
    return false;
}

bool RepositoryStore::KeysOnComp(GRepositoryEntry &e) {
    static const unsigned long kComp = Id2Int("COMP");
    GSearchList &keys = e.GetSearchList();
    for (unsigned long k = 0; k < keys.Size(); ++k)
        if (keys[k] == kComp)
            return true;
    return false;
}

RepositoryStore::RepositoryStore() : version(NewVersionRange()) {}

void RepositoryStore::Moved() {
    if ((++version & 0xFFFFFFFFu) == 0)
        version = NewVersionRange(); // a range used up: never a version twice
}

uint64_t RepositoryStore::Stamp() const {
    return exposed.empty() ? version : 0;
}

GRepositoryEntry *RepositoryStore::Peek(unsigned long i) {
    if (live != recs.size())
        Compact();
    return i < live ? recs[i].entry : nullptr;
}

GRepositoryEntry *RepositoryStore::At(unsigned long i) {
    GRepositoryEntry *e = Peek(i);
    if (e)
        Expose(recs[i]);
    return e;
}

void RepositoryStore::Expose(Rec &r) {
    if (r.flags & kExposed)
        return;
    r.flags |= kExposed;
    Moved();
    exposed.push_back(uint32_t(&r - recs.data()));
}

bool RepositoryStore::NewSlab(unsigned long n) {
    if (slabs.size() == slabs.capacity())
        slabs.reserve(slabs.size() * 2 + 4); // may throw, caught by the loader
    if (recs.capacity() - recs.size() < n)
        recs.reserve(recs.size() + n); // the same
    void *bytes = ::operator new(n *kSlot, std::nothrow);
    if (!bytes)
        return false;
    AdviseLarge(bytes, n * kSlot);
    slabs.push_back(Slab{static_cast<unsigned char *>(bytes), 0, n});
    return true;
}

bool RepositoryStore::KeepBlock(std::vector<unsigned char *> &blocks, unsigned char *block) {
    try {
        blocks.push_back(block);
    } catch (const std::bad_alloc &) {
        Mem.Free(block);
        return false;
    }
    return true;
}

FlatNotes RepositoryStore::Notes() {
    return FlatNotes{GRepositoryEntry::kNotedKeys, 3, {}, {}};
}

GRepositoryEntry *RepositoryStore::MakeLoaded(unsigned char *bytes, unsigned long size,
                                              const FlatNotes &notes,
                                              bool (*child)(const GRepositoryEntry &)) {
    Slab &s = slabs.back();
    unsigned char *room = s.bytes + s.used * kSlot;
    auto *e = new (room) GRepositoryEntry(bytes, size, notes, room + sizeof(GRepositoryEntry));
    ++s.used;
    Append(e, child(*e), true);
    return e;
}

void RepositoryStore::Append(GRepositoryEntry *e, bool child, bool loaded) {
    recs.push_back(Rec{e, 0, uint8_t((child ? kChild : 0) | (loaded ? kLoaded : 0))});
    ++live;
    Moved();
    if (indexed) { // until the first lookup there is nothing to keep up to date
        Hash(recs.back());
        Index(uint32_t(recs.size() - 1));
    }
}

// Until the first lookup there is no index, so a load pays nothing for it.
void RepositoryStore::Hash(Rec &r) {
    r.flags &= uint8_t(~kHasComp);
    if (indexed && CompHash(*r.entry, r.hash))
        r.flags |= kHasComp;
}

void RepositoryStore::EnsureIndex() {
    if (indexed)
        return;
    indexed = true;
    for (Rec &r : recs)
        if (r.entry)
            Hash(r);
    Rehash(PowerOfTwoAtLeast(4 * (live + 1)));
}

void RepositoryStore::Index(uint32_t at) {
    if (!indexed || !(recs[at].flags & kHasComp))
        return;
    if ((used + 1) * 2 > slots.size()) {
        Rehash(PowerOfTwoAtLeast(4 * (live + 1)));
        return; // Rehash took every indexed entry, this one too
    }
    unsigned long mask = slots.size() - 1;
    for (unsigned long i = recs[at].hash & mask;; i = (i + 1) & mask) {
        if (slots[i] == 0 || slots[i] == kGone) {
            used += slots[i] == 0;
            slots[i] = at + 1;
            return;
        }
    }
}

void RepositoryStore::Unindex(uint32_t at) {
    if (!(recs[at].flags & kHasComp) || slots.empty())
        return;
    unsigned long mask = slots.size() - 1;
    for (unsigned long i = recs[at].hash & mask; slots[i] != 0; i = (i + 1) & mask)
        if (slots[i] == at + 1) {
            slots[i] = kGone;
            return;
        }
}

void RepositoryStore::Rehash(unsigned long size) {
    slots.assign(size, 0);
    used = 0;
    unsigned long mask = size - 1;
    for (uint32_t at = 0; at < recs.size(); ++at) {
        if (!recs[at].entry || !(recs[at].flags & kHasComp))
            continue;
        unsigned long i = recs[at].hash & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = at + 1;
        ++used;
    }
}

// Drops the holes removals left; positions change, so the index and the handed-out list are
// made again.
void RepositoryStore::Compact() {
    Moved();
    std::vector<uint32_t> moved(recs.size(), kGone);
    unsigned long to = 0;
    for (unsigned long from = 0; from < recs.size(); ++from)
        if (recs[from].entry) {
            moved[from] = uint32_t(to);
            recs[to++] = recs[from];
        }
    recs.resize(to);
    unsigned long keep = 0;
    for (uint32_t at : exposed)
        if (moved[at] != kGone)
            exposed[keep++] = moved[at];
    exposed.resize(keep);
    if (indexed)
        Rehash(PowerOfTwoAtLeast(4 * (live + 1)));
}

// Every entry in stored order: for key lists the index does not cover.
long RepositoryStore::Scan(GRepositoryEntry &e) {
    for (unsigned long at = 0; at < recs.size(); ++at)
        if (recs[at].entry && e == *recs[at].entry)
            return long(at);
    return -1;
}

// The entries that may equal a probe with this COMP hash (keyed false: the probe has no COMP
// record, so none) and every handed-out one, compared in stored order; then, when none is
// equal, the last entry, so the cursors end where a scan of all would leave them.
template <class Equal> long RepositoryStore::Lookup(bool keyed, uint64_t hash, Equal equal) {
    uint32_t few[8];
    std::vector<uint32_t> more;
    unsigned long n = 0;
    auto take = [&](uint32_t at) {
        if (n < 8)
            few[n] = at;
        else
            more.push_back(at);
        ++n;
    };
    if (keyed && !slots.empty()) {
        unsigned long mask = slots.size() - 1;
        for (unsigned long i = hash & mask; slots[i] != 0; i = (i + 1) & mask)
            if (slots[i] != kGone && recs[slots[i] - 1].hash == hash)
                take(slots[i] - 1);
    }
    for (uint32_t at : exposed)
        if (recs[at].entry)
            take(at);
    uint32_t *first = few, *last = few + (n < 8 ? n : 8);
    if (n > 8) {
        more.insert(more.begin(), few, few + 8);
        first = more.data();
        last = first + more.size();
    }
    std::sort(first, last);
    last = std::unique(first, last);
    long compared = -1;
    for (uint32_t *at = first; at != last; ++at) {
        compared = *at;
        if (equal(*at))
            return *at;
    }
    long end = long(recs.size()) - 1;
    while (!recs[static_cast<std::size_t>(end)].entry)
        --end;
    if (end != compared && equal(uint32_t(end)))
        return -2; // the index missed an equal entry: never expected; the caller scans
    return -1;
}

long RepositoryStore::Find(GRepositoryEntry &e) {
    if (live == 0)
        return -1;
    if (!KeysOnComp(e))
        return Scan(e);
    EnsureIndex();
    uint64_t hash = 0;
    bool keyed = CompHash(e, hash);
    long at = Lookup(keyed, hash, [&](uint32_t s) { return e == *recs[s].entry; });
    return at == -2 ? Scan(e) : at;
}

namespace {

const uint32_t kProbeKeys[4] = {Id2Int("TYPE"), Id2Int("PATH"), Id2Int("MIME"), Id2Int("COMP")};

// The right-hand side of GDataMap::operator== against a reGComponent probe of a class id,
// read from the flat form in one pass: the first TYPE, PATH, MIME and COMP records, compared
// in that order. The stored map's id cursor is then moved by the search the comparison's last
// look-up makes, so it ends where the comparison would leave it. The result is the number of
// keys found equal (4: the entry equals the probe).
int ProbeStop(GDataMap &stored, const unsigned char comp[16]) {
    using namespace Flat;
    const uint32_t *kKeys = kProbeKeys;
    static const unsigned char kOne[4] = {1, 0, 0, 0}, kEmpty[1] = {0};
    const unsigned char *want[4] = {kOne, kEmpty, kEmpty, comp};
    const unsigned long wantSize[4] = {4, 1, 1, 16};
    const unsigned char *b = stored.GDataMap::GetBuffer();
    unsigned long used = stored.GDataMap::GetBufferSize(), n = Get32(b + 4);
    const unsigned char *found[4] = {};
    unsigned long size[4] = {};
    if (used < kMapHeader || n > (used - kMapHeader) / 4)
        n = 0; // damaged through a handed-out pointer: nothing in it is read
    for (unsigned long i = 0, left = 4; i < n && left; ++i) {
        unsigned long at = Get32(b + kMapHeader + 4 * i);
        if (at > used || used - at < kRecordHeader)
            continue;
        uint32_t id = Get32(b + at + kRecId);
        for (int k = 0; k < 4; ++k)
            if (id == kKeys[k] && !found[k]) {
                unsigned long bytes =
                    static_cast<unsigned long>(b[at + kRecElementSize]) * Get32(b + at + kRecCount);
                unsigned long data = Get32(b + at + kRecDataOffset);
                if (data > used || bytes > used - data)
                    break;
                found[k] = b + data;
                size[k] = bytes;
                --left;
            }
    }
    int k = 0;
    while (k < 4 && found[k] && size[k] == wantSize[k] &&
           std::memcmp(want[k], found[k], size[k]) == 0)
        ++k;
    stored.FindAttrib(kKeys[k < 4 ? k : 3], SearchByIdCursor);
    return k;
}

} // namespace

namespace {
// The COMP payload a probe would hold: each word least significant byte first.
void CompBytes(const GId &clsid, unsigned char comp[16]) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(comp, clsid.words, 16); // one store the hash can read back whole
    } else {
        for (std::size_t i = 0; i < 4; ++i)
            Flat::Put32(comp + 4 * i, clsid.words[i]);
    }
}
} // namespace

long RepositoryStore::FindComponent(const GId &clsid) {
    unsigned char comp[16];
    CompBytes(clsid, comp);
    Compared seen;
    return FindComponent(comp, seen);
}

long RepositoryStore::FindComponent(const unsigned char comp[16], Compared &seen) {
    if (live == 0)
        return -1;
    EnsureIndex();
    auto equal = [&](uint32_t at) {
        int stop = ProbeStop(*recs[at].entry, comp);
        if (seen.n < 4) {
            seen.at[seen.n] = at;
            seen.key[seen.n] = uint8_t(stop < 4 ? stop : 3);
        }
        ++seen.n;
        return stop == 4;
    };
    long at = Lookup(true, Mix(comp, 16), equal);
    if (at != -2)
        return at;
    seen.n = 5; // a scan of all: too many to keep
    for (unsigned long i = 0; i < recs.size(); ++i)
        if (recs[i].entry && equal(uint32_t(i)))
            return long(i);
    return -1;
}

// As reGComponent::Set() reads a copy of the entry: the first FRNM, VRID and MDNM records, each
// a text only when its payload holds a zero (a refused one says so, as there). quiet: nothing
// was refused, so the answer may be given again without a word.
const unsigned char *RepositoryStore::ImageOf(GRepositoryEntry &stored, bool &quiet) {
    using namespace Flat;
    static const unsigned char kNoText[1] = {0};
    quiet = true;
    const unsigned char *b = stored.GDataMap::GetBuffer();
    unsigned long used = stored.GDataMap::GetBufferSize(), n = Get32(b + 4);
    if (used < kMapHeader || n > (used - kMapHeader) / 4)
        return kNoText; // damaged through a handed-out pointer: a copy of it would be empty
    static const uint32_t kTexts[3] = {Id2Int("FRNM"), Id2Int("VRID"), Id2Int("MDNM")};
    long first[3] = {-1, -1, -1}; // record offsets, in one pass
    for (unsigned long i = 0; i < n; ++i) {
        unsigned long at = Get32(b + kMapHeader + 4 * i);
        if (at > used || used - at < kRecordHeader)
            continue;
        uint32_t id = Get32(b + at + kRecId);
        for (int k = 0; k < 3; ++k)
            if (id == kTexts[k] && first[k] < 0)
                first[k] = long(at);
    }
    const unsigned char *image = kNoText;
    for (int k = 0; k < 3; ++k) {
        if (first[k] < 0)
            continue;
        const unsigned char *rec = b + first[k];
        unsigned long size =
            static_cast<unsigned long>(rec[kRecElementSize]) * Get32(rec + kRecCount);
        unsigned long data = Get32(rec + kRecDataOffset);
        bool text = data <= used && size <= used - data && size && std::memchr(b + data, 0, size);
        if (!text) {
            Output << "Could not reset the data structure.";
            quiet = false;
        } else if (k == 2) {
            image = b + data;
        }
    }
    return image;
}

const unsigned char *RepositoryStore::ComponentImage(const GId &clsid) {
    unsigned char comp[16];
    CompBytes(clsid, comp);
    // Nothing stored, changed or handed out since the memo was made: the same entries would be
    // compared with the same outcome, so only their cursors are moved again.
    uint64_t slot = 0;
    std::memcpy(&slot, comp, 8);
    slot = (slot * 0x9E3779B97F4A7C15ull) >> 56; // kMemoSlots
    if (memos) {
        Memo &m = memos[slot];
        if (m.version == version && std::memcmp(m.comp, comp, 16) == 0) {
            for (unsigned i = 0; i < m.compared; ++i) {
                GRepositoryEntry &stored = *recs[m.at[i]].entry;
                if (stored.GetIdCursor() != m.cursor[i]) // else the search would leave it there
                    stored.FindAttrib(kProbeKeys[m.key[i]], SearchByIdCursor);
            }
            return m.image;
        }
    }
    return ComponentImageSearched(comp, slot);
}

// Out of line, so that the memo's answer stays a few instructions its callers can take in.
__attribute__((noinline)) const unsigned char *
RepositoryStore::ComponentImageSearched(const unsigned char comp[16], uint64_t slot) {
    Compared seen;
    long place = FindComponent(comp, seen);
    bool quiet = true;
    const unsigned char *image =
        place < 0 ? nullptr : ImageOf(*recs[static_cast<std::size_t>(place)].entry, quiet);
    // Entries handed out may be changed behind the store's back: they are compared every time.
    if (quiet && seen.n <= kMemoCompared && exposed.empty() &&
        (memos || (memos = std::unique_ptr<Memo[]>(new (std::nothrow) Memo[kMemoSlots]())))) {
        Memo &m = memos[slot];
        m.version = version;
        std::memcpy(m.comp, comp, 16);
        m.image = image;
        m.compared = uint8_t(seen.n);
        std::memcpy(m.at, seen.at, sizeof m.at);
        std::memcpy(m.key, seen.key, sizeof m.key);
        for (unsigned i = 0; i < m.compared; ++i)
            m.cursor[i] = uint32_t(recs[m.at[i]].entry->GetIdCursor());
    }
    return image;
}

void RepositoryStore::Changed(long pos) {
    Rec &r = recs[static_cast<std::size_t>(pos)];
    Moved();
    Unindex(uint32_t(pos));
    Hash(r);
    Index(uint32_t(pos));
}

bool RepositoryStore::Remove(long pos) {
    Rec &r = recs[static_cast<std::size_t>(pos)];
    bool child = r.flags & kChild;
    Moved();
    Unindex(uint32_t(pos));
    if (r.flags & kLoaded)
        r.entry->~GRepositoryEntry(); // its room goes with the block
    else
        delete r.entry;
    r.entry = nullptr;
    --live;
    if (recs.size() - live > live + 64)
        Compact();
    return child;
}

void RepositoryStore::Clear() {
    for (Rec &r : recs) {
        if (!r.entry)
            continue;
        if (r.flags & kLoaded)
            r.entry->~GRepositoryEntry();
        else
            delete r.entry;
    }
    for (Slab &s : slabs)
        ::operator delete(s.bytes);
    for (unsigned char *a : areas)
        Mem.Free(a);
    recs.clear();
    slabs.clear();
    areas.clear();
    slots.clear();
    exposed.clear();
    live = used = 0;
    indexed = false;
    Moved();
}
