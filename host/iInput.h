//===- host/iInput.h - The input component's wrapper -----------*- C++ -*-===//
#pragma once

#include "kiv/components/gciInput.h"
#include "kiv/host/GComponentWrapper.h"

class iInput : public GComponentWrapper<gciInput> {
public:
    // Loads the input and attaches it to gTransmitter, with this wrapper as its error sink.
    iInput();
    // Puts fresh in the place of the held interface and gives that back: a reload's swap.
    gciInput *Exchange(gciInput *fresh) {
        gciInput *old = iface;
        iface = fresh;
        return old;
    }
};
