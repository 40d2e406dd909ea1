//===- addons/term/SoftRaster.cpp - Depth-tested, shaded triangles in memory ---===//
#include "SoftRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Corners are snapped to 1/256 pixel and edges evaluated in 64-bit integers, exactly, so two
// triangles sharing an edge agree on every pixel centre.
constexpr int64_t kSub = 256;
// Beyond this many pixels from the origin a triangle is clipped first, which keeps every
// product of the edge functions far inside 64 bits.
constexpr double kGuard = double(1 << 20);

uint8_t Channel(float v) {
    if (!(v > 0.0f)) // also NaN
        return 0;
    if (v >= 1.0f)
        return 255;
    return uint8_t(v * 255.0f + 0.5f); // NOLINT(bugprone-incorrect-roundings): v is in (0, 1)
}

int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Top-left rule for a triangle of positive area (clockwise on screen, y down): a pixel centre
// exactly on an edge belongs to it only when that is a top edge (level, running right) or a
// left edge (running up).
bool OwnsEdge(int64_t dx, int64_t dy) {
    return (dy == 0 && dx > 0) || dy < 0;
}

RasterVertex Lerp(const RasterVertex &a, const RasterVertex &b, double t) {
    auto mix = [t](float p, float q) { return float(double(p) + (double(q) - double(p)) * t); };
    return {mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z),
            mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// Where a cut crosses an edge on screen; the surface is blended true to perspective.
LitVertex Lerp(const LitVertex &a, const LitVertex &b, double t) {
    auto mix = [t](float p, float q) { return float(double(p) + (double(q) - double(p)) * t); };
    const double wa = double(a.w) * (1 - t), wb = double(b.w) * t, w = wa + wb;
    const float ka = float(wa / w), kb = float(wb / w);
    auto blend = [ka, kb](const Vec3 &p, const Vec3 &q) { return p * ka + q * kb; };
    return {mix(a.x, b.x),
            mix(a.y, b.y),
            mix(a.z, b.z),
            float(w),
            blend(a.colour, b.colour),
            blend(a.normal, b.normal),
            blend(a.seen, b.seen)};
}

// Keeps the part of a convex polygon where side(v) >= 0.
template <class Vertex, class Side>
int ClipPolygon(const Vertex *in, int n, Vertex *out, Side side) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Vertex &p = in[i], &q = in[(i + 1) % n];
        double sp = side(p), sq = side(q);
        if (sp >= 0)
            out[m++] = p;
        if ((sp >= 0) != (sq >= 0))
            out[m++] = Lerp(p, q, sp / (sp - sq));
    }
    return m;
}

} // namespace

void SoftRaster::Resize(int w, int h) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    colour.assign(size_t(width) * size_t(height), Rgb{});
    depth.assign(colour.size(), std::numeric_limits<float>::infinity());
}

void SoftRaster::Clear(Rgb top, Rgb bottom) {
    for (int y = 0; y < height; ++y) {
        int span = height > 1 ? height - 1 : 1;
        auto mix = [y, span](uint8_t a, uint8_t b) { return uint8_t(a + (b - a) * y / span); };
        Rgb row{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)};
        std::fill_n(colour.begin() + std::ptrdiff_t(y) * width, width, row);
    }
    std::fill(depth.begin(), depth.end(), std::numeric_limits<float>::infinity());
}

void SoftRaster::DrawTriangle(const RasterVertex &a, const RasterVertex &b, const RasterVertex &c) {
    Draw(a, b, c, [](const RasterVertex *const v[3], double wa, double wb, double wc) {
        return Rgb{Channel(float(wa * v[0]->r + wb * v[1]->r + wc * v[2]->r)),
                   Channel(float(wa * v[0]->g + wb * v[1]->g + wc * v[2]->g)),
                   Channel(float(wa * v[0]->b + wb * v[1]->b + wc * v[2]->b))};
    });
}

void SoftRaster::DrawTriangle(const LitVertex &a, const LitVertex &b, const LitVertex &c,
                              PixelShader shade) {
    if (!shade)
        return;
    for (const LitVertex *v : {&a, &b, &c})
        if (!(v->w > 0.0f) || !std::isfinite(v->w))
            return;
    Draw(a, b, c, [shade](const LitVertex *const v[3], double wa, double wb, double wc) {
        // The screen's weights over each corner's distance. In double: no product of a weight
        // and a w can leave its range, so only a sum of exactly 0 (a pixel where all weights
        // are 0, in a triangle of a few units' area) needs care.
        double pa = wa * v[0]->w, pb = wb * v[1]->w, pc = wc * v[2]->w, sum = pa + pb + pc;
        float ka = 1.0f / 3, kb = ka, kc = ka;
        if (sum > 0) {
            const double inv = 1 / sum;
            ka = float(pa * inv);
            kb = float(pb * inv);
            kc = float(pc * inv);
        }
        auto blend = [&](Vec3 LitVertex::*field) {
            return v[0]->*field * ka + v[1]->*field * kb + v[2]->*field * kc;
        };
        Vec3 lit =
            shade(blend(&LitVertex::colour), blend(&LitVertex::normal), blend(&LitVertex::seen));
        return Rgb{Channel(lit.x), Channel(lit.y), Channel(lit.z)};
    });
}

template <class Vertex, class Paint>
void SoftRaster::Draw(const Vertex &a, const Vertex &b, const Vertex &c, const Paint &paint) {
    const Vertex *corners[3] = {&a, &b, &c};
    bool inside = true;
    for (const Vertex *v : corners) {
        if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z))
            return;
        inside = inside && std::fabs(v->x) <= kGuard && std::fabs(v->y) <= kGuard;
    }
    if (inside) {
        Fill(a, b, c, paint);
        return;
    }
    // Each of the four cuts adds at most one corner.
    Vertex poly[8] = {a, b, c}, next[8];
    int n = 3;
    n = ClipPolygon(poly, n, next, [](const Vertex &v) { return double(v.x) + kGuard; });
    n = ClipPolygon(next, n, poly, [](const Vertex &v) { return kGuard - double(v.x); });
    n = ClipPolygon(poly, n, next, [](const Vertex &v) { return double(v.y) + kGuard; });
    n = ClipPolygon(next, n, poly, [](const Vertex &v) { return kGuard - double(v.y); });
    for (int i = 1; i + 1 < n; ++i)
        Fill(poly[0], poly[i], poly[i + 1], paint);
}

template <class Vertex, class Paint>
void SoftRaster::Fill(const Vertex &a0, const Vertex &b0, const Vertex &c0, const Paint &paint) {
    if (width == 0 || height == 0)
        return;
    const Vertex *v[3] = {&a0, &b0, &c0};
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = std::llround(double(v[i]->x) * kSub);
        Y[i] = std::llround(double(v[i]->y) * kSub);
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0)
        return;
    if (area < 0) { // one winding for the edge tests below
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }

    // Pixels whose centres (x * 256 + 128) may lie inside.
    auto first = [](int64_t lo, int limit) {
        return std::clamp<int64_t>(FloorDiv(lo - kSub / 2 + kSub - 1, kSub), 0, limit);
    };
    auto last = [](int64_t hi, int limit) {
        return std::clamp<int64_t>(FloorDiv(hi - kSub / 2, kSub), -1, limit - 1);
    };
    const int64_t x0 = first(std::min({X[0], X[1], X[2]}), width);
    const int64_t x1 = last(std::max({X[0], X[1], X[2]}), width);
    const int64_t y0 = first(std::min({Y[0], Y[1], Y[2]}), height);
    const int64_t y1 = last(std::max({Y[0], Y[1], Y[2]}), height);
    if (x0 > x1 || y0 > y1)
        return;

    // Edge k runs between the two corners other than k; its function is that corner's weight.
    int64_t stepX[3], stepY[3], rowStart[3];
    const int64_t px = x0 * kSub + kSub / 2, py = y0 * kSub + kSub / 2;
    for (int k = 0; k < 3; ++k) {
        int p = (k + 1) % 3, q = (k + 2) % 3;
        int64_t dx = X[q] - X[p], dy = Y[q] - Y[p];
        stepX[k] = -dy * kSub;
        stepY[k] = dx * kSub;
        rowStart[k] = dx * (py - Y[p]) - dy * (px - X[p]) - (OwnsEdge(dx, dy) ? 0 : 1);
    }
    const double inv = 1.0 / double(area);
    for (int64_t y = y0; y <= y1; ++y) {
        int64_t e[3] = {rowStart[0], rowStart[1], rowStart[2]};
        size_t row = size_t(y) * size_t(width);
        for (int64_t x = x0; x <= x1; ++x) {
            if ((e[0] | e[1] | e[2]) >= 0) {
                // The bias of an edge not owned is one unit: too small to matter as a weight.
                double wa = double(e[0]) * inv, wb = double(e[1]) * inv, wc = double(e[2]) * inv;
                float z = float(wa * v[0]->z + wb * v[1]->z + wc * v[2]->z);
                size_t at = row + size_t(x);
                if (z < depth[at]) {
                    depth[at] = z;
                    colour[at] = paint(v, wa, wb, wc);
                }
            }
            for (int k = 0; k < 3; ++k)
                e[k] += stepX[k];
        }
        for (int k = 0; k < 3; ++k)
            rowStart[k] += stepY[k];
    }
}
