//===- components/gciTimer.h - What the host calls on a timer ---*- C++ -*-===//
#pragma once

#include "kiv/core/GInterface.h"
#include "kiv/platform/KivApi.h"

class GTransmitter;

class KIV_API gciTimer : public GInterface {
public:
    gciTimer(GBaseInterface *outerOne, GBaseInterface *innerOne) : GInterface(outerOne, innerOne) {}

    // Called after loading and again once the driver has registered its receiver. A timer that
    // answers IID_IGTimerRests is also called with null when a mode ends (no ticks are wanted
    // then) and with the hub when the next starts; any other keeps its hub.
    virtual bool Attach(GTransmitter *transmitter) = 0;
};
