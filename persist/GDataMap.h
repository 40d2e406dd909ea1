//===- persist/GDataMap.h - Typed attributes in one flat buffer -*- C++ -*-===//
// The buffer is the flat form at all times: usedSize, recordCount, the offset table, then the
// records (18-byte header and payload) back to back, so it can be sent, nested or written as
// it is. Adding shifts every record by one table entry; searches are linear scans. Bytes given
// to SetBuffer are checked first: damaged bytes leave an empty map, never one that reads or
// writes outside its buffer.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "gtl/GrowableArray.h"
#include "persist/GDataMapSearchType.h"
#include "persist/GFlaw.h"
#include "persist/GSearchList.h"

class GAttribute;

class GDataMap {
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
    unsigned long GetIdCursor() const { return idCursor; }
    unsigned long GetTypeCursor() const { return typeCursor; }

protected:
    // A map of a copy of size bytes already known to be a sound map (a repository checks its
    // file before it makes entries of it): no second check. Throws std::bad_alloc when there
    // is no memory for the copy; the repository's loader, its only user, catches it.
    GDataMap(const unsigned char *soundBytes, unsigned long size);
    // Whether any of the size bytes at p lie in this map's storage, which the next add may move.
    bool Holds(const void *p, unsigned long size) const;
    // The attribute's payload may go into a map: a "STR " one ends in a zero, a "DMAP" one is a
    // sound map.
    static bool PayloadSound(const GAttribute &a);

private:
    unsigned char *Record(unsigned long pos) { return buffer->Array() + offsetTable[pos]; }
    void Refresh();
    void MakeEmpty();
    bool TakeSound(const unsigned char *bytes, unsigned long size);

    Gtl::GrowableArray<unsigned char> *buffer;
    uint32_t *sizeWord;
    uint32_t *offsetTable;
    uint32_t *countWord;
    uint32_t idCursor;
    uint32_t typeCursor;
    GSearchList searchList;
};
