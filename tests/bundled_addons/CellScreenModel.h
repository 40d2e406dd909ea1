//===- tests/bundled_addons/CellScreenModel.h - A terminal that knows just what the encoder sends -*- C++
//-*-===//
// Cursor moves (CUP, CUF), colour changes (SGR 0, 38/48 with ;2;r;g;b or ;5;n) and the four
// glyphs the encoder uses. Anything else fails the test that fed it. Each cell reads back as
// the palette codes of its upper and lower half, and as the background it was written on: the
// colour that shows at a glyph's edges where a font draws the glyph a little short.
//===----------------------------------------------------------------------===//
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cell.h"

// Replays an output string on a small grid, so a test can compare the result with the picture it
// encoded. Apply splits the bytes into sequences and glyphs: Csi moves the cursor or changes the
// pen, and Put writes one cell with that pen and steps right. Pen, cursor and grid persist between
// Apply calls, so a string that holds just the changes is laid over the earlier picture. A failed
// ASSERT leaves just the function it stands in, so callers check HasFatalFailure after Apply.
class CellScreenModel {
public:
    CellScreenModel(int width, int height)
        : cols(width), rows(height), grid(size_t(width * height)), edges(size_t(width * height)) {}

    // Pen and cursor as another writer may have left them.
    void Scramble(uint32_t fgCode, uint32_t bgCode, int row, int col) {
        fg = fgCode;
        bg = bgCode;
        cursorRow = row;
        cursorCol = col;
    }

    void Apply(const std::string &bytes) {
        size_t i = 0;
        while (i < bytes.size()) {
            unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1b) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences are expected";
                size_t end = i + 2;
                // The search starts after the '[', which is itself in the range 0x40 to 0x7e and
                // would otherwise end the sequence at once.
                while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e))
                    ++end;
                ASSERT_LT(end, bytes.size()) << "unfinished sequence";
                Csi(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end + 1;
            } else if (b == ' ') {
                Put(bg, bg);
                i += 1;
            } else if (bytes.compare(i, 3, "\xe2\x96\x80") == 0) {
                Put(fg, bg);
                i += 3;
            } else if (bytes.compare(i, 3, "\xe2\x96\x84") == 0) {
                Put(bg, fg);
                i += 3;
            } else if (bytes.compare(i, 3, "\xe2\x96\x88") == 0) {
                Put(fg, fg);
                i += 3;
            } else {
                FAIL() << "unexpected byte " << int(b) << " at " << i;
            }
        }
    }

    // Counts from 0, while the cursor counts from 1: a glyph written at row 4, column 9 reads back
    // as At(8, 3).
    Cell At(int col, int row) const { return grid[size_t(row * cols + col)]; }
    uint32_t EdgeAt(int col, int row) const { return edges[size_t(row * cols + col)]; }
    int Cols() const { return cols; }
    int Rows() const { return rows; }

private:
    void Put(uint32_t top, uint32_t bottom) {
        // There is no line wrap: after the last column the cursor stands at cols + 1, and another
        // glyph fails here unless a move comes first.
        ASSERT_TRUE(cursorRow >= 1 && cursorRow <= rows && cursorCol >= 1 && cursorCol <= cols)
            << "a glyph outside the picture at " << cursorRow << ";" << cursorCol;
        ASSERT_NE(top, kUnset) << "a colour was used before it was set";
        ASSERT_NE(bottom, kUnset) << "a colour was used before it was set";
        grid[size_t((cursorRow - 1) * cols + cursorCol - 1)] = Cell{top, bottom};
        edges[size_t((cursorRow - 1) * cols + cursorCol - 1)] = bg;
        ++cursorCol;
    }

    static std::vector<int> Numbers(const std::string &params) {
        std::vector<int> out;
        size_t at = 0;
        // With <= an empty string still gives one 0, so a bare "m" resets the pen, and "4;" gives
        // 4 and 0.
        while (at <= params.size()) {
            size_t semi = params.find(';', at);
            std::string part =
                params.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
            out.push_back(part.empty() ? 0 : std::stoi(part));
            if (semi == std::string::npos)
                break;
            at = semi + 1;
        }
        return out;
    }

    void Csi(const std::string &params, char final) {
        std::vector<int> n = Numbers(params);
        if (final == 'H') {
            ASSERT_EQ(n.size(), 2u);
            cursorRow = n[0];
            cursorCol = n[1];
        } else if (final == 'C') {
            // Numbers turns a missing count into 0, but a bare CUF moves by one.
            cursorCol += params.empty() ? 1 : n[0];
        } else if (final == 'm') {
            for (size_t k = 0; k < n.size(); ++k) {
                if (n[k] == 0) {
                    fg = bg = kUnset;
                    continue;
                }
                ASSERT_TRUE(n[k] == 38 || n[k] == 48) << "SGR " << n[k];
                uint32_t &pen = n[k] == 38 ? fg : bg;
                ASSERT_LT(k + 1, n.size());
                if (n[k + 1] == 2) {
                    ASSERT_LT(k + 4, n.size());
                    // Packed as the 24-bit palette codes are, so cells compare directly:
                    // 2;1;20;255 becomes 0x0114ff. The indexed form below keeps the bare index.
                    pen = uint32_t(n[k + 2]) << 16 | uint32_t(n[k + 3]) << 8 | uint32_t(n[k + 4]);
                    // Skips the 2 and the three levels; the loop's own step then passes the 38 or
                    // 48.
                    k += 4;
                } else {
                    ASSERT_EQ(n[k + 1], 5);
                    ASSERT_LT(k + 2, n.size());
                    pen = uint32_t(n[k + 2]);
                    k += 2;
                }
            }
        } else {
            FAIL() << "unexpected sequence ending in " << final;
        }
    }

    // Wider than 24 bits, so it equals no packed colour or palette index.
    static constexpr uint32_t kUnset = 0xdeadbeef;
    int cols, rows;
    std::vector<Cell> grid;
    std::vector<uint32_t> edges;
    uint32_t fg = kUnset, bg = kUnset;
    int cursorRow = 1, cursorCol = 1;
};
