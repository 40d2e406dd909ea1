//===- addons/term/Palette.h - Colours as the terminal is told them -*- C++ -*-===//
// With 24-bit colour a code is the colour (0xRRGGBB) with each channel on one of 32 levels:
// the shading of a turning object changes a little everywhere each frame, and without the
// levels nearly every cell of it would be sent again, each with its own colour change. With
// 256 colours a code is the nearest entry of the 6x6x6 cube or the grey ramp. Cells are
// compared by code, so colours that look the same on the terminal are never sent twice.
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
    uint32_t Code(Rgb c) const { return direct ? Level32(c) : Nearest256(c); }
    // Appends the SGR parameters after "38" or "48": ";2;R;G;B" or ";5;N".
    void AppendParameters(std::string &out, uint32_t code) const;

    static uint32_t Level32(Rgb c);
    static uint32_t Nearest256(Rgb c);
    static Rgb Entry256(uint32_t index); // the colour an entry 16..255 stands for

private:
    bool direct;
};
