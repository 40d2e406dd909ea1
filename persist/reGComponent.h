//===- persist/reGComponent.h - The repository entry of a component -*- C++ -*-===//
// Adds the class id (COMP, part of the identity) and three texts (FRNM, VRID, MDNM, carried
// but not compared). The texts are not owned; after Set() they point into the entry's own map.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/core/GId.h"
#include "kiv/persist/GRepositoryEntry.h"
#include "kiv/platform/KivApi.h"

class KIV_API reGComponent : public GRepositoryEntry {
public:
    reGComponent();
    ~reGComponent() override;
    bool Reset() override;
    bool Set() override;

    // Through the base: the map is copied and every member read back from the copy, so no text
    // is left pointing into the other entry's map.
    reGComponent &operator=(reGComponent &other);
    using GRepositoryEntry::operator=;

    GId componentId;
    unsigned char *frnmText;
    unsigned char *vridText;
    unsigned char *mdnmText;
};
