//===- host/iScreen.h - The screen component's wrapper ---------*- C++ -*-===//
#pragma once

#include "kiv/components/gciScreen.h"
#include "kiv/host/GComponentWrapper.h"

class iScreen : public GComponentWrapper<gciScreen> {
public:
    // Loads the screen and attaches it to gTransmitter, with this wrapper as its error sink
    // and id as the caller's identifier.
    explicit iScreen(GId id);
};
