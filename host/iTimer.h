//===- host/iTimer.h - The timer component's wrapper -----------*- C++ -*-===//
#pragma once

#include "kiv/components/gciTimer.h"
#include "kiv/host/GComponentWrapper.h"

class iTimer : public GComponentWrapper<gciTimer> {
public:
    // Loads the timer and attaches it to gTransmitter.
    iTimer();
    // Puts fresh in the place of the held interface and gives that back: a reload's swap.
    gciTimer *Exchange(gciTimer *fresh) {
        gciTimer *old = iface;
        iface = fresh;
        return old;
    }
};
