//===- addons/term/SoftRaster.h - Depth-tested, shaded triangles in memory -*- C++ -*-===//
// A colour buffer and a depth buffer of the same size. Triangles come in screen space (pixel
// units, y down, pixel centres at +0.5) with a depth and a colour per corner, both
// interpolated across the triangle. Edges follow the top-left rule, so two triangles that
// share an edge never both cover a pixel. Whatever the coordinates, nothing is written
// outside the buffers.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Rgb.h"

struct RasterVertex {
    float x, y;    // pixels
    float z;       // smaller is nearer; the buffer starts at +infinity
    float r, g, b; // 0 to 1; brighter values are clamped
};

class SoftRaster {
public:
    // Buffers of width x height; a negative size counts as 0.
    void Resize(int width, int height);
    int Width() const { return width; }
    int Height() const { return height; }

    // A vertical gradient from top to bottom, every depth at +infinity.
    void Clear(Rgb top, Rgb bottom);
    // Either winding; a triangle with no area or a coordinate that is not finite draws nothing.
    void DrawTriangle(const RasterVertex &a, const RasterVertex &b, const RasterVertex &c);

    const Rgb *Pixels() const { return colour.data(); }
    Rgb At(int x, int y) const { return colour[size_t(y) * size_t(width) + size_t(x)]; }
    float DepthAt(int x, int y) const { return depth[size_t(y) * size_t(width) + size_t(x)]; }

private:
    // The triangle once its corners are near enough for exact integer edges.
    void Fill(const RasterVertex &a, const RasterVertex &b, const RasterVertex &c);

    int width = 0, height = 0;
    std::vector<Rgb> colour;
    std::vector<float> depth;
};
