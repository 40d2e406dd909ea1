//===- tests/addons/TestHello.h - The interface of the core's test add-ons -*- C++ -*-===//
#pragma once

#include <kiv/kiv.h>

inline constexpr GId CLSID_TestHello = {{0x11111111, 0x2222, 0x3333, 0x44444444}};
inline constexpr GId IID_TestHello = {{0x55555555, 0x6666, 0x7777, 0x88888888}};

class gciTestHello : public GInterface {
public:
    gciTestHello(GBaseInterface *outer, GBaseInterface *inner) : GInterface(outer, inner) {}
    virtual long Hello() = 0;
};

// Extra exports the tests read through GComponent::GetProcAddress.
using TestCountFunc = int (*)();
