//===- persist/GRepositoryBytes.h - A repository file's entries as bytes only -*- C++ -*-===//
// For programs that only read a repository file (kivrep list and check): Load reads it as
// GRepository::Init(file, false, true) does, with the same checks in the same order, the same
// flaws and the same lines on Output, but keeps only the file's bytes and where each entry's
// sound map starts: no entry object is made, so a file of many entries takes little more
// memory than its size.
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>

#include "kiv/persist/GFlaw.h"
#include "kiv/platform/GString.h"
#include "kiv/platform/KivApi.h"

class KIV_API GRepositoryBytes {
public:
    GRepositoryBytes();
    GRepositoryBytes(const GRepositoryBytes &) = delete;
    GRepositoryBytes &operator=(const GRepositoryBytes &) = delete;
    ~GRepositoryBytes();

    // False with the first damage or failure in GetLoadFlaw(); nothing is kept then.
    bool Load(GString file);
    const GFlaw &GetLoadFlaw() const;

    unsigned long GetEntries() const;
    // The sound flat map of entry i (its first word is its size); null at or past GetEntries().
    // Valid until the next Load or the end of this object.
    const unsigned char *GetEntry(unsigned long i) const;

private:
    // The blocks read and where the entries start (persist/GRepository.cpp).
    struct Fields;
    std::unique_ptr<Fields> d;
};
