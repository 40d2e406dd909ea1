//===- persist/GRepositoryEntry.h - One record of a repository file -*- C++ -*-===//
// A data map plus members that mirror some of its records. Reset() writes the members into the
// map, Set() reads them back; the map is what is compared, copied and stored. An entry is
// identified by its TYPE, PATH and MIME records.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "persist/GDataMap.h"
#include "platform/GString.h"

class GRepositoryEntry : public GDataMap {
public:
    GRepositoryEntry(unsigned long type, GString path, GString mime);
    // As GRepositoryEntry(0, "", ""), without building the two argument strings.
    GRepositoryEntry();
    // Entries copy through operator=, which also re-reads the members from the copied map.
    GRepositoryEntry(const GRepositoryEntry &) = delete;

    virtual ~GRepositoryEntry();
    virtual bool Reset();
    virtual bool Set();
    virtual unsigned char *GetBuffer();
    virtual unsigned long GetBufferSize();
    virtual void SetBuffer(const unsigned char *bytes, unsigned long size);

    GRepositoryEntry &operator=(GRepositoryEntry &other);

    bool IsSynced() const { return synced; }

protected:
    bool synced;

private:
    friend class RepositoryStore;
    enum SoundTag { kSound };
    // An entry of a copy of flat bytes already checked as a sound map, read into the members.
    GRepositoryEntry(const unsigned char *soundBytes, unsigned long size, SoundTag);

public:
    uint32_t type;
    GString path;
    GString mime;
};
