//===- host/iTimer.h - The timer component's wrapper -----------*- C++ -*-===//
#pragma once

#include "kiv/components/gciTimer.h"
#include "kiv/host/GComponentWrapper.h"

class iTimer : public GComponentWrapper<gciTimer> {
public:
    // Loads the timer and attaches it to gTransmitter.
    iTimer();
};
