//===- components/gciReloadState.h - What a component carries across a reload -*- C++ -*-===//
// Optional: a component that answers IID_IGReloadState keeps its state when `kiv --reload`
// swaps its image for a new build. One without it simply starts fresh in the new image.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/core/GInterface.h"
#include "kiv/platform/KivApi.h"

class GDataMap;

class KIV_API gciReloadState : public GInterface {
public:
    gciReloadState(GBaseInterface *outerOne, GBaseInterface *innerOne)
        : GInterface(outerOne, innerOne) {}

    // Called on the old component, between two frames, before its image is unloaded: add
    // what the new build should get back. false: nothing to carry, the new one starts fresh.
    virtual bool SaveState(GDataMap *state) = 0;
    // Called on the new component after its Attach and before the noted mode starts again.
    // The map came from an older build: check what is read. false: the state was refused
    // and the component goes on as if freshly made.
    virtual bool RestoreState(GDataMap *state) = 0;
};
