//===- persist/GRepositoryEntry.h - One record of a repository file -*- C++ -*-===//
// A data map plus members that mirror some of its records. Reset() writes the members into the
// map, Set() reads them back; the map is what is compared, copied and stored. An entry is
// identified by its TYPE, PATH and MIME records.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "kiv/persist/GDataMap.h"
#include "kiv/platform/GString.h"
#include "kiv/platform/KivApi.h"

struct FlatNotes; // persist/FlatCheck.h, private to the engine

class KIV_API GRepositoryEntry : public GDataMap {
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
    // An entry whose map is flat bytes already checked as a sound map, in place (the block
    // they lie in is the repository's), read into the members from what the check noted of
    // kNotedKeys. The two strings' implementations are made in stringRoom (kStringRoom bytes,
    // aligned as a pointer), which the repository keeps beside the entry and frees after it.
    static constexpr unsigned long kStringRoom = 2 * GString::kPlacedRoom;
    static const uint32_t kNotedKeys[3]; // TYPE, PATH, MIME
    GRepositoryEntry(unsigned char *soundBytes, unsigned long size, const FlatNotes &notes,
                     void *stringRoom);
    void SetSound(const unsigned char *bytes, const FlatNotes &notes);

public:
    uint32_t type;
    GString path;
    GString mime;
};
