//===- persist/GRepository.h - A repository file and its entries in memory -*- C++ -*-===//
// Init loads the whole file (a 16-byte "SUPP" header, then the entries' flat maps back to back)
// after checking every byte of it; the operators then work on the entries in memory, and Write
// saves them all by writing a new file beside the old one and renaming it over it. Entries are
// held as plain GRepositoryEntry objects with copies of the maps they were given.
//===----------------------------------------------------------------------===//
#pragma once

#include "gtl/List.h"
#include "persist/GFlaw.h"
#include "persist/GRepositoryEntry.h"
#include "persist/GRepositoryFileHeader.h"
#include "platform/GFile.h"
#include "platform/GString.h"

class GSaveFile;

class GRepository {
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

    // Why the last Init failed on an existing file: the first damage found and its file offset.
    const GFlaw &GetLoadFlaw() const { return loadFlaw; }

private:
    bool Load();
    bool WriteEntries(GSaveFile &to, const GRepositoryFileHeader &head);

    GString fileName;
    Gtl::List<GRepositoryEntry *> *children;
    Gtl::List<GRepositoryEntry *> *entries;
    GRepositoryFileHeader header;
    bool loaded;
    GFile file;
    bool readOnly;
    GFlaw loadFlaw;
};
