//===- addons/term/Palette.h - Colours as the terminal is told them -*- C++ -*-===//
// With 24-bit colour a code is the colour itself (0xRRGGBB), every channel whole, so that the
// sky's gradient shows no bands. With 256 colours a code is the nearest entry of the 6x6x6
// cube or the grey ramp, undithered: a pixel is half a character cell, and a dither pattern at
// that size reads as a coarse checkerboard that crawls as the shading moves, while it would
// make nearly every cell two-coloured and resent each frame. Cells are compared by code, so
// colours that look the same on the terminal are never sent twice.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <string>

#include "Rgb.h"

class Palette {
public:
    // 24 for direct colour; anything else gives the 256-colour palette.
    explicit Palette(int colorDepth) : direct(colorDepth == 24) {}

    int Depth() const { return direct ? 24 : 8; }
    uint32_t Code(Rgb c) const { return direct ? c.Packed() : Nearest256(c); }
    // Appends the SGR parameters after "38" or "48": ";2;R;G;B" or ";5;N".
    void AppendParameters(std::string &out, uint32_t code) const;

    static uint32_t Nearest256(Rgb c);
    static Rgb Entry256(uint32_t index); // the colour an entry 16..255 stands for

private:
    bool direct;
};
