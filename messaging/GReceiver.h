//===- messaging/GReceiver.h - What the hub delivers to --------*- C++ -*-===//
// Listen runs on the sending thread inside the hub's locks: it must not call back into that
// hub (Store, Send, AddReceiver, RemoveReceiver), and the transmission it is given is valid
// only during the call.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/KivApi.h"

class GTransmission;

class KIV_API GReceiver {
public:
    GReceiver() {}
    GReceiver(const GReceiver &) = delete;
    GReceiver &operator=(const GReceiver &) = delete;

    virtual ~GReceiver();
    virtual long Listen(GTransmission &t) = 0;
    virtual long Listen(unsigned long) { return 0; }
    virtual long Listen() { return 0; }
};
