//===- tests/bundled_addons/PngFile.h - Writes a picture as a PNG file -*- C++ -*-===//
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "Rgb.h"

// width x height pixels, row by row; true when the whole file was written.
inline bool WritePng(const std::string &path, int width, int height,
                     const std::vector<Rgb> &pixels) {
    // Holds each row as one zero byte plus three bytes a pixel, height x (1 + 3 x width) in all:
    // 14 bytes for 2 x 2.
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < width; ++x) {
            const Rgb &p = pixels[size_t(y) * size_t(width) + size_t(x)];
            raw += char(p.r);
            raw += char(p.g);
            raw += char(p.b);
        }
    }
    // packedSize goes in as the room available, the worst case from compressBound, and comes out
    // as the bytes used; the resize below cuts off the rest.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef *>(raw.data()), uLong(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    auto chunk = [&](const char *type, const std::string &data) {
        // The checksum covers type and data, but the length counts the data alone, so IEND has
        // length 0.
        std::string body = std::string(type, 4) + data;
        uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size())));
        return be32(uint32_t(data.size())) + body + be32(crc);
    };
    // The explicit 5 keeps the zero bytes, at which a plain C string would end.
    std::string header =
        be32(uint32_t(width)) + be32(uint32_t(height)) + std::string("\x08\x02\0\0\0", 5);
    std::ofstream out(path, std::ios::binary);
    out << "\x89PNG\r\n\x1a\n"
        << chunk("IHDR", header) << chunk("IDAT", packed) << chunk("IEND", "");
    // Closing flushes the buffer, so a late write failure still shows in the returned state.
    out.close();
    return bool(out);
}
