//===- persist/RepositoryStore.h - A repository's entries, in order and by class id -*- C++ -*-===//
// What GRepository keeps behind its entries pointer: the entries in stored order, an index on
// the payload of each entry's first COMP record, and the blocks the loader builds entries in.
// A lookup compares only the entries the index cannot rule out, in stored order, so it finds
// the same first equal entry a scan of all of them would. An entry whose pointer was handed
// out may be changed behind the index's back; such entries are compared on every lookup.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kiv/core/GId.h"
#include "kiv/persist/GRepositoryEntry.h"

class RepositoryStore {
public:
    RepositoryStore();
    RepositoryStore(const RepositoryStore &) = delete;
    RepositoryStore &operator=(const RepositoryStore &) = delete;
    ~RepositoryStore() { Clear(); }

    unsigned long Size() const { return live; }
    // The entry at stored position i; null past the end. The pointer counts as handed out.
    GRepositoryEntry *At(unsigned long i);
    // The same without handing it out, for the repository's own reads.
    GRepositoryEntry *Peek(unsigned long i);
    GRepositoryEntry *operator[](unsigned long i) { return Peek(i); }
    // The entry at a place Find gave (places are not positions while removals leave holes).
    GRepositoryEntry *Entry(long place) { return recs[static_cast<std::size_t>(place)].entry; }

    // Whether the block loaded entries are made in has room for one more; if not, a block
    // for up to n more is made (false when memory is short).
    bool Reserve(unsigned long n) {
        return (!slabs.empty() && slabs.back().used < slabs.back().capacity) || NewSlab(n);
    }
    // Takes a block from Mem that loaded entries' maps lie in; it is freed after every entry.
    bool KeepArea(unsigned char *block) { return KeepBlock(areas, block); }
    // block put in blocks, or freed when there is no memory to note it (false).
    static bool KeepBlock(std::vector<unsigned char *> &blocks, unsigned char *block);
    static void AdviseLarge(void *block, unsigned long size);
    // An entry made in the room Reserve made, whose map is the sound flat bytes (already
    // checked, with the notes that check took) themselves, in a block KeepArea took, and put at
    // the end as Append(e, child, true) puts it; child tells from its kind whether it is one.
    GRepositoryEntry *MakeLoaded(unsigned char *bytes, unsigned long size, const FlatNotes &notes,
                                 bool (*child)(const GRepositoryEntry &));
    // What the loader's check notes for MakeLoaded.
    static FlatNotes Notes();
    // Takes e at the end: a heap object, or (loaded) one MakeLoaded made. child: it joins the
    // repository's children.
    void Append(GRepositoryEntry *e, bool child, bool loaded = false);

    // Place of the first stored entry S with e == S (e's key list), or -1. The comparisons
    // leave e's id cursor where a scan of every entry would leave it.
    long Find(GRepositoryEntry &e);
    // What Find gives for a reGComponent probe of clsid (TYPE 1, empty PATH and MIME, that
    // COMP), without a probe: the right-hand side of each comparison is made as Find makes
    // it, so the stored entries' id cursors move as they would.
    long FindComponent(const GId &clsid);
    // The MDNM text of the entry FindComponent finds, read as a copy of it would read it (""
    // when it has none, and the copy's line for a record that is no text); null when none is
    // found. A repeat with nothing stored, changed or handed out since is answered from a memo
    // that moves the id cursors its comparisons moved. Valid until the store changes.
    const unsigned char *ComponentImage(const GId &clsid);
    // Names what ComponentImage answers for every class id: while it stays the same, so do
    // the answers. 0 while entries are handed out, which may change behind the store's back.
    uint64_t Stamp() const;
    // The entry at a place Find gave was given another map.
    void Changed(long place);
    // Destroys the entry at a place Find gave; says whether it was a child.
    bool Remove(long place);
    void Clear();

    // The children, in stored order; every one counts as handed out.
    template <class F> void EachChild(F f) {
        for (Rec &r : recs)
            if (r.entry && (r.flags & kChild)) {
                Expose(r);
                f(r.entry);
            }
    }

private:
    enum : uint8_t { kChild = 1, kHasComp = 2, kExposed = 4, kLoaded = 8 };
    struct Rec {
        GRepositoryEntry *entry; // null: removed
        uint64_t hash;           // of the first COMP payload, when kHasComp
        uint8_t flags;
    };
    // A loaded entry and the room its strings' implementations lie in.
    static constexpr unsigned long kSlot = sizeof(GRepositoryEntry) + GRepositoryEntry::kStringRoom;
    struct Slab {
        unsigned char *bytes;
        unsigned long used, capacity; // in entries
    };

    // A FindComponent answer and the comparisons it took: the entries compared, in order, and
    // the key each comparison ended on (the one its last search moved the cursor to). A memo
    // is one cache line, so it keeps up to three comparisons.
    static constexpr unsigned kMemoCompared = 3;
    struct alignas(64) Memo {
        uint64_t version; // 0: empty
        unsigned char comp[16];
        const unsigned char *image; // null: nothing found
        uint32_t at[kMemoCompared];
        uint32_t cursor[kMemoCompared]; // where each one's comparison left its id cursor
        uint8_t key[kMemoCompared];
        uint8_t compared;
    };
    static_assert(sizeof(Memo) == 64, "a memo is read in one line");
    struct Compared {
        uint32_t at[4];
        uint8_t key[4];
        unsigned n = 0; // past 4: too many to keep
    };

    bool NewSlab(unsigned long n);
    void Expose(Rec &r);
    void Moved(); // a new version
    long FindComponent(const unsigned char comp[16], Compared &seen);
    // ComponentImage past its memo: the search, and the memo made for slot.
    const unsigned char *ComponentImageSearched(const unsigned char comp[16], uint64_t slot);
    static const unsigned char *ImageOf(GRepositoryEntry &stored, bool &quiet);
    void Hash(Rec &r);
    void EnsureIndex();
    void Index(uint32_t at);
    void Unindex(uint32_t at);
    void Rehash(unsigned long slots);
    void Compact();
    long Scan(GRepositoryEntry &e);
    // equal(at) compares the entry at rec position at.
    template <class Equal> long Lookup(bool keyed, uint64_t hash, Equal equal);
    static bool CompHash(GDataMap &m, uint64_t &hash);
    static bool KeysOnComp(GRepositoryEntry &e);

    std::vector<Rec> recs;         // stored order, with holes
    unsigned long live = 0;        // recs that hold an entry
    std::vector<uint32_t> slots;   // open addressing: rec position + 1; 0 free, kGone removed
    unsigned long used = 0;        // slots not free
    std::vector<uint32_t> exposed; // rec positions of handed-out entries
    std::vector<Slab> slabs;
    std::vector<unsigned char *> areas; // the file bytes loaded entries' maps lie in
    bool indexed = false;               // the index is made by the first lookup that uses it
    // Moves on whenever what a lookup finds or compares may change: an entry stored, changed,
    // removed or handed out, the holes dropped.
    uint64_t version;
    // Made with the first memo; a memo goes in the slot its class id's hash names.
    static constexpr unsigned kMemoSlots = 256;
    std::unique_ptr<Memo[]> memos;
};
