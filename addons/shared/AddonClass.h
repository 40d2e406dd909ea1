//===- addons/shared/AddonClass.h - One class an add-on image offers -*- C++ -*-===//
// A bundled add-on lists its classes in one table; the class-object and registration exports
// both read it, so what is registered is always what can be made.
//===----------------------------------------------------------------------===//
#pragma once

#include <kiv/kiv.h>

struct AddonClass {
    GId clsid;
    GId iid;                  // the interface the object answers besides GId_IGInterface
    const char *friendlyName; // FRNM
    const char *version;      // VRID
    // Builds the exposed interface around inner, which becomes its counting object.
    GInterface *(*make)(GBaseInterface *inner);
};
