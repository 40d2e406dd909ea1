//===- persist/GDataMap.h - Typed attributes in one flat buffer -*- C++ -*-===//
// The buffer is the flat form at all times: usedSize, recordCount, the offset table, then the
// records (18-byte header and payload) back to back, so it can be sent, nested or written as
// it is, and it lives in one block that grows by doubling (a repository's loaded entries start
// in the bytes read from the file, which the repository owns). Adding shifts every record by one
// table entry; searches by id use an index kept past the flat bytes when the block has room for
// it. Bytes given to SetBuffer are checked first: damaged bytes leave an empty map, never one
// that reads or writes outside its buffer. A map built or checked here and not since handed out
// a pointer into its bytes is copied without a check.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "kiv/gtl/GrowableArray.h" // kept for the files that got it from here
#include "kiv/persist/GDataMapSearchType.h"
#include "kiv/persist/GFlaw.h"
#include "kiv/persist/GSearchList.h"
#include "kiv/platform/KivApi.h"

class GAttribute;

class KIV_API GDataMap {
public:
    GDataMap();
    // The copy holds the same records but none of other's keys.
    GDataMap(GDataMap &other);
    ~GDataMap();

    void Init();
    bool AddAttrib(GAttribute &a);
    bool ReplaceAttrib(GAttribute &a);
    bool RemAttrib(unsigned long id);
    bool LoadAttribute(const unsigned char *record, GAttribute *a);
    bool FindAttrib(GAttribute *a, unsigned long key, GDataMapSearchType mode);
    bool FindAttrib(unsigned long key, GDataMapSearchType mode);
    unsigned long GetNumAttributes();
    unsigned char *GetBuffer();
    unsigned long GetBufferSize();
    void SetBuffer(const unsigned char *bytes, unsigned long size);
    GDataMap &operator=(GDataMap &other);
    bool operator==(GDataMap &other);

    // SetBuffer that says whether the bytes were taken; damaged bytes leave an empty map and
    // the first damage in flaw.
    bool SetBufferChecked(const unsigned char *bytes, unsigned long size, GFlaw *flaw = nullptr);
    GSearchList &GetSearchList() { return searchList; }
    unsigned long GetIdCursor() const;
    unsigned long GetTypeCursor() const;

protected:
    // A map whose store is size bytes already known to be sound flat form (a repository checks
    // its file before it makes entries of it), in place, not a copy: the block they lie in
    // belongs to the caller, who keeps it until the map is destroyed and lets no one else use
    // those bytes. The map writes inside them but moves out once it needs more room, and never
    // frees them.
    GDataMap(unsigned char *soundBytes, unsigned long size);
    // Where the id cursor stands after searches by id whose last one found the record at pos.
    void PlaceIdCursor(unsigned long pos);
    // Whether any of the size bytes at p lie in this map's storage, which the next add may move.
    bool Holds(const void *p, unsigned long size) const;
    // The attribute's payload may go into a map: a "STR " one ends in a zero, a "DMAP" one is a
    // sound map.
    static bool PayloadSound(const GAttribute &a);

private:
    // The hub's and receivers' logs keep a map's bytes with its marks and rebuild it from
    // them, without handing a pointer out.
    friend class TransmissionLog;
    // A save asks for its entries' bytes ahead of reading them, without handing them out.
    friend class GRepository;
    // Marks in flags. kKnownSound: built or checked here, and no pointer into the bytes handed
    // out since. kUniqueIds: no identifier twice, and no pointer to the headers handed out.
    // kIdsUnlooked: whether an identifier occurs twice is not looked at yet; the first search
    // looks, while the map is still known sound (a load makes many maps that are never searched).
    // kLent (not a mark): store lies in a block someone else owns and frees, which outlives
    // the map; the map may write inside it but never frees it. kIndexed (not a mark): the
    // block holds, past the flat bytes, an index of the records' identifiers (IdIndex); set
    // only with kUniqueIds, dropped by every change of the records or of the block.
    // kFieldsIndexed (with kIndexed, up to 8 records): the index also holds what a search by
    // id reads of each record's header, so that a hit reads no header.
    enum : unsigned long {
        kKnownSound = 1,
        kUniqueIds = 2,
        kIdsUnlooked = 8,
        kMarks = kKnownSound | kUniqueIds | kIdsUnlooked,
        kLent = 4,
        kIndexed = 16,
        kFieldsIndexed = 32,
        kIndexBits = kIndexed | kFieldsIndexed
    };
    void LookAtIds();
    // Where the identifier index starts, and the bytes it takes for n records: up to 32 their
    // identifiers, past that a hash of them with twice the room (see GDataMap.cpp); with the
    // fields, the index starts later (FieldsAt in GDataMap.cpp).
    unsigned long IndexAt() const { return (Used() + 3ul) & ~3ul; }
    static unsigned long IndexBytes(unsigned long n) {
        if (n <= 32)
            return 4 * ((n + 3) & ~3ul);
        unsigned long buckets = 1;
        while (2 * buckets < n)
            buckets *= 2;
        return 16 + 32 * buckets;
    }
    // Builds the index when the block has room for it; whether there is one now.
    bool IdIndex();
    bool FindAttribSearched(GAttribute *a, unsigned long key, GDataMapSearchType mode);
    // FindAttrib for every map whose index holds no fields.
    bool FindAttribIndexed(GAttribute *a, unsigned long key, GDataMapSearchType mode);
    // A lent store may start at any byte, so its words are read and written byte-wise.
    unsigned char *Record(unsigned long pos);
    uint32_t Offset(unsigned long pos) const;
    uint32_t Used() const;
    uint32_t Count() const;
    void SetUsed(uint32_t v);
    void SetCount(uint32_t v);
    // A payload may go to someone who can write it: a later copy checks the bytes again.
    void HandOut();
    void Take(unsigned char *block, unsigned long size); // drops the old store after
    bool CopyIn(const unsigned char *bytes, unsigned long size, unsigned long marks);
    static unsigned long CheckedMarks(const unsigned char *bytes);
    void MakeEmpty();
    bool SameKeys(GDataMap &other);
    bool TakeSound(const unsigned char *bytes, unsigned long size);

    // The flat form's block, its size, the marks and the cursors, as GDataMap.cpp lays them
    // out in these bytes: how they are kept may change without moving anything add-ons see.
    struct Fields;
    Fields &F();
    const Fields &F() const;
    // The flat bytes, for the friends that read them in place.
    const unsigned char *Bytes() const;
    unsigned long Flags() const;
    alignas(8) unsigned char fields[40];
    GSearchList searchList;
};
