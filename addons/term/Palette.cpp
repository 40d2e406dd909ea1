//===- addons/term/Palette.cpp - Colours as the terminal is told them --------===//
#include "Palette.h"
#include "Decimal.h"

#include <cstdlib>

namespace {

constexpr uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};

int NearestLevel(uint8_t v) {
    // Midpoints between the cube's levels.
    if (v < 48)
        return 0;
    if (v < 115)
        return 1;
    // From 95 upwards the levels lie 40 apart, with midpoints at 115, 155, 195 and 235. For 160,
    // (160 - 35) / 40 is 3, the level 175.
    return (v - 35) / 40 < 5 ? (v - 35) / 40 : 5;
}

int Distance(Rgb a, Rgb b) {
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db; // rough weights for the eye
}

} // namespace

// Entries from 232 are greys in steps of 10; the rest is read as three base-6 digits. Index 110
// less 16 is 94, digits 2, 3, 4, so {135, 175, 215}. Indices below 16 count as 16, since terminals
// let users recolour those.
Rgb Palette::Entry256(uint32_t index) {
    if (index >= 232) {
        uint8_t v = uint8_t(8 + 10 * (index - 232));
        return {v, v, v};
    }
    if (index < 16)
        index = 16;
    uint32_t i = index - 16;
    return {kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]};
}

// Finds the best cube entry and the best grey, then keeps the closer one, the cube on a tie. {100,
// 100, 100} has cube entry 59 (95 each, distance 225) and grey 241 (98 each, distance 36), so 241
// wins.
uint32_t Palette::Nearest256(Rgb c) {
    int r = NearestLevel(c.r), g = NearestLevel(c.g), b = NearestLevel(c.b);
    uint32_t cube = uint32_t(16 + 36 * r + 6 * g + b);
    int grey = (c.r + c.g + c.b) / 3;
    int step = grey < 8 ? 0 : (grey - 3) / 10;
    uint32_t ramp = uint32_t(232 + (step > 23 ? 23 : step));
    return Distance(c, Entry256(ramp)) < Distance(c, Entry256(cube)) ? ramp : cube;
}

void Palette::AppendParameters(std::string &out, uint32_t code) const {
    if (direct) {
        out += ";2;";
        AppendNumber(out, (code >> 16) & 0xff);
        out += ';';
        AppendNumber(out, (code >> 8) & 0xff);
        out += ';';
        AppendNumber(out, code & 0xff);
    } else {
        out += ";5;";
        AppendNumber(out, code);
    }
}
