//===- messaging/GTransmission.cpp - The one message record ------------------===//
#include "kiv/messaging/GTransmission.h"

// Builds, copies and compares the message record; the type and code are plain words copied here,
// while the arguments rely on the map's own copy operations.
GTransmission::GTransmission() : type(0), code(0) {}
GTransmission::GTransmission(unsigned long newType, unsigned long newCode)
    : type(uint32_t(newType)), code(uint32_t(newCode)) {}
GTransmission::GTransmission(GTransmission &other)
    : type(other.type), code(other.code), data(other.data) {}
GTransmission::~GTransmission() {}

GTransmission &GTransmission::operator=(GTransmission &other) {
    type = other.type;
    code = other.code;
    // Assigning a transmission to itself leaves its map alone, so the map is never its own source.
    if (&other != this)
        data = other.data;
    return *this;
}

bool GTransmission::operator==(GTransmission &other) const {
    return type == other.type && code == other.code;
}
