//===- messaging/GTransmission.h - The one message record ------*- C++ -*-===//
// A kind, a meaning within the kind, and the arguments as typed attributes. Copies are deep:
// each holds its own map.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "kiv/gtl/GrowableArray.h"
#include "kiv/persist/GDataMap.h"
#include "kiv/platform/KivApi.h"

// Kinds of transmission.
enum : uint32_t {
    eWorldTransmission = 0,
    eConsoleTransmission = 1,
    eInputTransmission = 2,
};

// Codes of the world kind: both end the driver loop. A component stores eWorldEnd to end the
// run (a closed window, the end of input); the host's own quit request is eWorldQuit.
enum : uint32_t { eWorldEnd = 2, eWorldQuit = 3 };

// Codes of the input kind: "CHDN" holds the character.
enum : uint32_t { eInputCharDown = 1 };

class TransmissionLog;

class KIV_API GTransmission {
public:
    GTransmission(unsigned long type, unsigned long code);
    GTransmission(GTransmission &other);
    ~GTransmission();

    GTransmission &operator=(GTransmission &other);
    // Kind and code only; the arguments are not compared.
    bool operator==(GTransmission &other) const;

    uint32_t type;
    uint32_t code;
    GDataMap data;

private:
    // Only the arrays fill fresh elements, as GTransmission(0, 0).
    friend class Gtl::GrowableArray<GTransmission>;
    GTransmission();
};
