//===- components/gciInput.h - What the host calls on an input --*- C++ -*-===//
// An input reports each character key as a type 2, code 1 transmission carrying "CHDN".
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/core/GInterface.h"
#include "kiv/platform/KivApi.h"

class GError;
class GTransmitter;

class KIV_API gciInput : public GInterface {
public:
    gciInput(GBaseInterface *outerOne, GBaseInterface *innerOne) : GInterface(outerOne, innerOne) {}

    virtual bool Attach(GTransmitter *transmitter, GError *error) = 0;
};
