//===- addons/shared/AddonServer.h - The exports of an add-on over its class table -*- C++ -*-===//
// Registration goes to the process's current core (gCore): tests and tools may build a new
// core while the image stays loaded, so the one the entry call saw may be gone.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>

#include "AddonClass.h"

class AddonServer {
public:
    AddonServer(const AddonClass *table, size_t count) : table(table), count(count) {}

    // A factory for clsid holding one reference for the caller; false for a class not listed.
    bool GetClassObject(const GId &clsid, const GId &iid, void **factory) const;
    // Every class with FRNM, VRID and MDNM, the image path made absolute; true when all went in.
    bool Register(const unsigned char *path) const;
    // Takes every class out; true when each one was there.
    bool Unregister() const;

private:
    const AddonClass *table;
    size_t count;
};
