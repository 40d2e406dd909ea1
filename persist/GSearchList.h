//===- persist/GSearchList.h - The key list of a data map ------*- C++ -*-===//
// The attribute identifiers on which two maps are compared. Not copyable: a map copy starts
// with an empty key list.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/gtl/List.h"
#include "kiv/platform/KivApi.h"

class KIV_API GSearchList {
public:
    GSearchList();
    GSearchList(const GSearchList &) = delete;
    GSearchList &operator=(const GSearchList &) = delete;
    ~GSearchList();

    void Insert(unsigned long id);
    // False when there is no key at index.
    bool Remove(unsigned long index);
    unsigned long Size();
    // The key at index; 0 past the end.
    unsigned long operator[](unsigned long index);

    struct KeyTable;

private:
    friend class GRepositoryEntry;
    // What inserting the first n (1 to 4) of TYPE, PATH, MIME, COMP into an empty list gives,
    // without the searches: every loaded entry keys on three of them.
    void TakeStandard(unsigned n);

    // Null (no keys), one of the shared constant lists of repository entries, or a list of
    // this object's own, made when it first differs from those.
    KeyTable *keys;
};
