//===- tests/persist/PersistTestSupport.h - Bytes, files, folders -*- C++ -*-===//
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kiv/core/GId.h"

namespace persist_test {

using Bytes = std::vector<uint8_t>;

// "22 00 0C" -> {0x22, 0x00, 0x0C}; spaces and line breaks are ignored.
inline Bytes Hex(const std::string &text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    // Digits are paired across whatever separated them, so "2 20" gives {0x22}: a last digit
    // without a partner is dropped.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Copies the bytes, so the result stays as it was when the source buffer is later written or
// freed.
inline Bytes Of(const unsigned char *p, unsigned long n) {
    return Bytes(p, p + n);
}

// Overwrites four bytes in place, lowest first: 0x0102 becomes 02 01 00 00. The vector is not
// grown, so at + 4 must not exceed its size.
inline void Put32(Bytes &b, size_t at, uint32_t v) {
    for (unsigned i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
inline uint32_t Get32(const Bytes &b, size_t at) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would
    // shift into the sign bit.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// A file that can't be opened reads as empty, just like one of zero length.
inline Bytes ReadFile(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path &p, const Bytes &b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kiv-persist-XXXXXX").string();
        // mkdtemp replaces the X's inside pattern itself, so dir can be set only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string PathOf(const std::string &name) const { return (dir / name).string(); }

    std::filesystem::path dir;
};

// The class id of the examples: bytes 01 02 ... 10.
inline GId SampleId() {
    // Words hold their first byte lowest: 0x04030201 stands for 01 02 03 04.
    return GId{{0x04030201, 0x08070605, 0x0c0b0a09, 0x100f0e0d}};
}

} // namespace persist_test
