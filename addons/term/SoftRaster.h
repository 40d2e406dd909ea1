//===- addons/term/SoftRaster.h - Depth-tested, shaded triangles in memory -*- C++ -*-===//
// A colour buffer and a depth buffer of the same size. Triangles come in screen space (pixel
// units, y down, pixel centres at +0.5) with a depth and a colour per corner, both
// interpolated across the triangle, or with what a light needs per corner, interpolated true
// to perspective and lit once for every pixel that passes the depth test. Edges follow the
// top-left rule, so two triangles that share an edge never both cover a pixel. Whatever the
// coordinates, nothing is written outside the buffers.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Rgb.h"
#include "Vec3.h"

struct RasterVertex {
    float x, y;    // pixels
    float z;       // smaller is nearer; the buffer starts at +infinity
    float r, g, b; // 0 to 1; brighter values are clamped
};

// A corner of a lit triangle: where it is on screen as above, and the surface there.
struct LitVertex {
    float x, y, z;
    float w; // 1 / the corner's distance from the eye, above 0: it makes the blend perspective-true
    Vec3 colour, normal, seen; // passed, blended, to the shader of the triangle
};

// The colour of one pixel from its blended surface (the normal is not normalised); 0 to 1,
// brighter values are clamped.
using PixelShader = Vec3 (*)(const Vec3 &colour, const Vec3 &normal, const Vec3 &seen);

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
    // The same for a lit triangle; one with a corner whose w is not a finite number above 0,
    // or with no shader, draws nothing either.
    void DrawTriangle(const LitVertex &a, const LitVertex &b, const LitVertex &c,
                      PixelShader shade);

    const Rgb *Pixels() const { return colour.data(); }
    Rgb At(int x, int y) const { return colour[size_t(y) * size_t(width) + size_t(x)]; }
    float DepthAt(int x, int y) const { return depth[size_t(y) * size_t(width) + size_t(x)]; }

private:
    // Clipped to the guard band where it reaches beyond, then filled.
    template <class Vertex, class Paint>
    void Draw(const Vertex &a, const Vertex &b, const Vertex &c, const Paint &paint);
    // The triangle once its corners are near enough for exact integer edges; paint gets the
    // three corners and their weights at a pixel that passed the depth test.
    template <class Vertex, class Paint>
    void Fill(const Vertex &a, const Vertex &b, const Vertex &c, const Paint &paint);

    int width = 0, height = 0;
    std::vector<Rgb> colour;
    std::vector<float> depth;
};
