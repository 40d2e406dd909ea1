//===- HelloGreeter.h - The interface the hello add-on offers -*- C++ -*-===//
// Callers include this header to talk to the component; the ids name its class and interface.
//===----------------------------------------------------------------------===//
#pragma once

#include <kiv/kiv.h>

inline constexpr GId CLSID_HelloGreeter = {{0x6b1f0c21, 0x4e2a, 0x11f0, 0x9a7c0001}};
inline constexpr GId IID_HelloGreeter = {{0x6b1f0c22, 0x4e2a, 0x11f0, 0x9a7c0001}};

class gciHelloGreeter : public GInterface {
public:
    gciHelloGreeter(GBaseInterface *outerOne, GBaseInterface *innerOne)
        : GInterface(outerOne, innerOne) {}
    // Writes a greeting for name to the engine's output and answers its length.
    virtual unsigned long Greet(const char *name) = 0;
};
