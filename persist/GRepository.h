//===- persist/GRepository.h - A repository file and its entries in memory -*- C++ -*-===//
// Init loads the file (a 16-byte "SUPP" header, then the entries' flat maps back to back) as far
// as its header says the entries go, checking each byte before an entry is made of it; the
// operators then work on the entries in memory, and Write saves them all by writing a new file
// beside the old one and renaming it over it. Entries are held as plain GRepositoryEntry
// objects: added ones with copies of the maps they were given, loaded ones with their maps
// in place in the bytes read from the file, which the repository keeps until it unloads.
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>

#include "kiv/core/GId.h"
#include "kiv/gtl/List.h"
#include "kiv/persist/GFlaw.h"
#include "kiv/persist/GRepositoryEntry.h"
#include "kiv/persist/GRepositoryFileHeader.h"
#include "kiv/platform/GFile.h"
#include "kiv/platform/GString.h"
#include "kiv/platform/KivApi.h"

class RepositoryStore;
class GSaveFile;

class KIV_API GRepository {
public:
    GRepository();
    GRepository(const GRepository &) = delete;

    virtual ~GRepository();
    virtual bool Init(GString name, bool create, bool readOnly);
    virtual bool Write();
    virtual bool Reset(bool release);
    virtual bool operator+(GRepositoryEntry &e);
    virtual bool operator-(GRepositoryEntry &e);
    virtual bool operator==(GRepositoryEntry &e);
    virtual GRepository &operator=(GRepository &other);
    virtual bool operator=(GRepositoryEntry &e);

    bool CreateCoreMemory();
    bool DestroyCoreMemory();
    bool LoadHeader();
    bool LoadDataMaps();
    bool IsPath(GRepositoryEntry &e);
    void AddPath(GRepositoryEntry &e);
    void NukePath(GRepositoryEntry &e);
    void GetRepositoryFileHeader(GRepositoryFileHeader &out);
    GString GetFileName();
    unsigned long GetEntries();
    Gtl::List<GRepositoryEntry *> *GetChildren();
    void SetReadOnly(bool on);
    bool ReadOnly();
    void SetCreate(bool on);
    bool Create();
    // Null at or past GetEntries().
    GRepositoryEntry *operator[](unsigned long i);

    // What operator=(GRepositoryEntry &) finds for a reGComponent probe of clsid (the first
    // stored entry with TYPE 1, empty PATH and MIME and that COMP), answered in place with no
    // probe made: the MDNM text a copy of that entry would read, "" when it has none. Null
    // when nothing matches or the repository is not loaded. Valid until the repository changes.
    const unsigned char *FindComponentImage(const GId &clsid);
    // Stays the same exactly while FindComponentImage would answer every class id as it did
    // (and move the same cursors); 0 when that cannot be told, or the repository is not loaded.
    uint64_t LookupStamp();

    // What the last Write did to the file: nothing yet, saved, left as it was, or replaced by
    // the new file that could not be forced to the disk (a failed Write all the same).
    enum SaveOutcome : unsigned char { kSaveNone, kSaveDone, kSaveLeft, kSaveNotDurable };
    SaveOutcome LastSave() const;

    // Why the last Init failed on an existing file: the first damage found and its file offset.
    const GFlaw &GetLoadFlaw() const;

private:
    bool Load();
    bool WriteEntries(GSaveFile &to, const GRepositoryFileHeader &head);

    bool Stored(GRepositoryEntry *e, bool wasLoaded);
    void Unstored(long place);
    void DestroyLists();

    // The file, its header and entries, the load's flaw (persist/GRepository.cpp).
    struct Fields;
    std::unique_ptr<Fields> d;
};
