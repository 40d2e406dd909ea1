//===- host/iScreen.h - The screen component's wrapper ---------*- C++ -*-===//
#pragma once

#include "kiv/components/gciScreen.h"
#include "kiv/host/GComponentWrapper.h"

class iScreen : public GComponentWrapper<gciScreen> {
public:
    // Loads the screen and attaches it to gTransmitter, with this wrapper as its error sink
    // and id as the caller's identifier.
    explicit iScreen(GId id);
    // Puts fresh in the place of the held interface and gives that back: a reload's swap.
    gciScreen *Exchange(gciScreen *fresh) {
        gciScreen *old = iface;
        iface = fresh;
        return old;
    }
};
