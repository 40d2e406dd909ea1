//===- tests/bundled_addons/XwdImage.h - Reads the window dumps xwd writes -*- C++ -*-===//
// Only what an Xvfb of 24-bit depth gives: a ZPixmap of 24 or 32 bits a pixel with the
// colours in masks. Every header value is checked against the bytes there are.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Rgb.h"

class XwdImage {
public:
    // false with a reason when bytes are not such a dump.
    bool Read(const std::string &bytes, std::string &why) {
        auto word = [&](size_t i) {
            const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data()) + 4 * i;
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        };
        if (bytes.size() < 100)
            return (why = "too short for a header"), false;
        uint32_t headerSize = word(0), format = word(2), bpp = word(11), line = word(12),
                 ncolors = word(19);
        const bool lsb = word(7) == 0; // LSBFirst
        width = int(word(4));
        height = int(word(5));
        masks[0] = word(14);
        masks[1] = word(15);
        masks[2] = word(16);
        if (word(1) != 7 || format != 2 || (bpp != 32 && bpp != 24))
            return (why = "not a 24/32-bit ZPixmap dump"), false;
        uint64_t start = uint64_t(headerSize) + uint64_t(ncolors) * 12;
        if (width <= 0 || height <= 0 || line < uint64_t(width) * (bpp / 8) ||
            start + uint64_t(line) * uint64_t(height) > bytes.size())
            return (why = "the sizes do not fit the file"), false;
        pixels.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data()) +
                                         start + uint64_t(y) * line + uint64_t(x) * (bpp / 8);
                uint32_t v = 0;
                for (uint32_t k = 0; k < bpp / 8; ++k)
                    v |=
                        lsb ? uint32_t(p[k]) << (8 * k) : uint32_t(p[k]) << (8 * (bpp / 8 - 1 - k));
                pixels[size_t(y) * size_t(width) + size_t(x)] =
                    Rgb{Channel(v, masks[0]), Channel(v, masks[1]), Channel(v, masks[2])};
            }
        return true;
    }

    Rgb At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    int width = 0, height = 0;

private:
    static uint8_t Channel(uint32_t v, uint32_t mask) {
        if (!mask)
            return 0;
        int shift = __builtin_ctz(mask);
        return uint8_t(((v & mask) >> shift) * 255 / (mask >> shift));
    }

    uint32_t masks[3] = {0, 0, 0};
    std::vector<Rgb> pixels;
};
