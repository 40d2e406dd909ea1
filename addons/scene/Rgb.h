//===- addons/scene/Rgb.h - One 24-bit colour -------------------*- C++ -*-===//
#pragma once

#include <cstdint>

// One colour with a byte per channel, black unless set; Packed puts the channels into one number
// as 0xRRGGBB, so {18, 22, 48} gives 0x121630.
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;

    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb &o) const { return !(*this == o); }
    uint32_t Packed() const { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; }
};
