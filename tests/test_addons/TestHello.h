//===- tests/test_addons/TestHello.h - The interface of the core's test add-ons -*- C++ -*-===//
#pragma once

#include <kiv/kiv.h>

inline constexpr GId CLSID_TestHello = {{0x11111111, 0x2222, 0x3333, 0x44444444}};
inline constexpr GId IID_TestHello = {{0x55555555, 0x6666, 0x7777, 0x88888888}};

class gciTestHello : public GInterface {
public:
    gciTestHello(GBaseInterface *outerOne, GBaseInterface *innerOne)
        : GInterface(outerOne, innerOne) {}
    virtual long Hello() = 0;
};

// The one class of a test image, made by the SDK's factory: its object answers Answer and
// counts itself in Alive, the image's own counter, while it lives.
template <long Answer, int &Alive> class CountedHello : public gciTestHello {
public:
    explicit CountedHello(GBaseInterface *innerOne) : gciTestHello(nullptr, innerOne) { ++Alive; }
    ~CountedHello() override { --Alive; }
    long Hello() override { return Answer; }
};
template <long Answer, int &Alive>
inline constexpr GAddonClass kTestHelloClass = {CLSID_TestHello, IID_TestHello, "Test Hello", "1.0",
                                                GAddonMake<CountedHello<Answer, Alive>>};

// Extra exports the tests read through GComponent::GetProcAddress.
using TestCountFunc = int (*)();
