//===- tests/bundled_addons/RasterTest.cpp - The term screen's rasteriser and scene ---===//
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "Scene.h"
#include "SoftRaster.h"

namespace {

const Rgb kBlack{0, 0, 0};
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};

RasterVertex V(float x, float y, float z = 0.5f, Rgb c = kRed) {
    return {x, y, z, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
}

int Count(const SoftRaster &r, Rgb c) {
    int n = 0;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            n += r.At(x, y) == c;
    return n;
}

int Covered(int w, int h, const RasterVertex &a, const RasterVertex &b, const RasterVertex &c) {
    SoftRaster r;
    r.Resize(w, h);
    r.Clear(kBlack, kBlack);
    r.DrawTriangle(a, b, c);
    return w * h - Count(r, kBlack);
}

TEST(SoftRaster, TrianglesSharingAnEdgeCoverEachPixelOnce) {
    // Fans around a centre: every edge but the rim is shared, many at pixel centres exactly.
    struct Fan {
        const char *what;
        float cx, cy, radius;
        int spokes;
    } fans[] = {
        {"square split on its diagonal", 10, 10, 10 * std::sqrt(2.0f), 4},
        {"eight spokes on pixel corners", 16, 16, 12, 8},
        {"seven spokes off the grid", 15.3f, 14.7f, 11.1f, 7},
    };
    for (const Fan &f : fans) {
        std::vector<RasterVertex> rim;
        for (int i = 0; i < f.spokes; ++i) {
            float a =
                2 * 3.14159265f * float(i) / float(f.spokes) + (f.spokes == 4 ? 0.785398f : 0);
            rim.push_back(V(f.cx + f.radius * std::cos(a), f.cy + f.radius * std::sin(a)));
        }
        SoftRaster all;
        all.Resize(32, 32);
        all.Clear(kBlack, kBlack);
        int sum = 0;
        for (int i = 0; i < f.spokes; ++i) {
            const RasterVertex &a = rim[size_t(i)], &b = rim[size_t((i + 1) % f.spokes)];
            sum += Covered(32, 32, V(f.cx, f.cy), a, b);
            all.DrawTriangle(V(f.cx, f.cy), a, b);
        }
        int together = 32 * 32 - Count(all, kBlack);
        EXPECT_EQ(sum, together) << f.what << ": a pixel covered twice";
        EXPECT_GT(together, 0) << f.what;
    }
    // The square's corners are at pixel corners, so it covers exactly its 20 x 20 pixels.
    EXPECT_EQ(Covered(32, 32, V(0, 0), V(20, 0), V(20, 20)) +
                  Covered(32, 32, V(0, 0), V(20, 20), V(0, 20)),
              400);
}

TEST(SoftRaster, EitherWindingDrawsTheSamePixels) {
    EXPECT_EQ(Covered(20, 20, V(1, 1), V(15, 3), V(6, 17)),
              Covered(20, 20, V(1, 1), V(6, 17), V(15, 3)));
    EXPECT_GT(Covered(20, 20, V(1, 1), V(15, 3), V(6, 17)), 50);
}

TEST(SoftRaster, NearerWinsWhateverTheOrder) {
    for (bool farFirst : {true, false}) {
        SoftRaster r;
        r.Resize(20, 20);
        r.Clear(kBlack, kBlack);
        auto far = [&] {
            r.DrawTriangle(V(-5, -5, 0.8f, kRed), V(40, -5, 0.8f, kRed), V(-5, 40, 0.8f, kRed));
        };
        auto nearer = [&] {
            r.DrawTriangle(V(5, 5, 0.2f, kGreen), V(15, 5, 0.2f, kGreen), V(5, 15, 0.2f, kGreen));
        };
        if (farFirst) {
            far();
            nearer();
        } else {
            nearer();
            far();
        }
        EXPECT_EQ(r.At(7, 7), kGreen) << (farFirst ? "far first" : "near first");
        EXPECT_EQ(r.At(2, 17), kRed);
        EXPECT_FLOAT_EQ(r.DepthAt(7, 7), 0.2f);
    }
    // At equal depth the first stays.
    SoftRaster r;
    r.Resize(10, 10);
    r.Clear(kBlack, kBlack);
    r.DrawTriangle(V(0, 0, 0.5f, kRed), V(10, 0, 0.5f, kRed), V(0, 10, 0.5f, kRed));
    r.DrawTriangle(V(0, 0, 0.5f, kGreen), V(10, 0, 0.5f, kGreen), V(0, 10, 0.5f, kGreen));
    EXPECT_EQ(r.At(2, 2), kRed);
}

TEST(SoftRaster, InterpolatesColourAndDepthAcrossTheTriangle) {
    SoftRaster r;
    r.Resize(100, 100);
    r.Clear(kBlack, kBlack);
    r.DrawTriangle(V(0, 0, 0.0f, kRed), V(100, 0, 1.0f, kGreen), V(0, 100, 1.0f, Rgb{0, 0, 255}));
    Rgb nearRed = r.At(2, 2), nearGreen = r.At(95, 2), nearBlue = r.At(2, 95);
    EXPECT_GT(nearRed.r, 230);
    EXPECT_GT(nearGreen.g, 230);
    EXPECT_GT(nearBlue.b, 230);
    EXPECT_NEAR(r.DepthAt(49, 0), 0.5f, 0.02f);
    EXPECT_LT(r.DepthAt(10, 10), r.DepthAt(40, 40));
}

TEST(SoftRaster, NoCoordinatesReachOutsideTheBuffers) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *what;
        RasterVertex a, b, c;
        int covered; // -1: any
    } cases[] = {
        {"huge, covering all", V(-1e30f, -1e30f), V(1e30f, -1e30f), V(0, 1e30f), 16 * 12},
        {"far off to the right", V(1e6f, 0), V(1e6f + 10, 0), V(1e6f, 10), 0},
        {"off above", V(0, -50), V(10, -50), V(0, -40), 0},
        {"infinite", V(0, 0), V(inf, 0), V(0, 5), 0},
        {"not a number", V(nan, 0), V(10, 0), V(0, 5), 0},
        {"depth not a number", {0, 0, nan, 1, 0, 0}, V(10, 0), V(0, 5), 0},
        {"a line", V(0, 0), V(5, 5), V(10, 10), 0},
        {"a point", V(3, 3), V(3, 3), V(3, 3), 0},
        {"cut by every border", V(-8, 6), V(8, -9), V(30, 20), -1},
    };
    for (const Case &c : cases) {
        int n = Covered(16, 12, c.a, c.b, c.c);
        if (c.covered >= 0) {
            EXPECT_EQ(n, c.covered) << c.what;
        }
        EXPECT_LE(n, 16 * 12) << c.what;
    }
    SoftRaster none;
    none.Resize(-3, 5);
    EXPECT_EQ(none.Width(), 0);
    none.Clear(kRed, kRed);
    none.DrawTriangle(V(-10, -10), V(10, -10), V(0, 10));
}

TEST(SoftRaster, ClearMakesAGradientAndForgetsDepth) {
    SoftRaster r;
    r.Resize(4, 11);
    r.DrawTriangle(V(-10, -10, 0.1f), V(10, -10, 0.1f), V(0, 30, 0.1f));
    r.Clear(Rgb{0, 0, 0}, Rgb{100, 200, 250});
    EXPECT_EQ(r.At(0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(r.At(3, 10), (Rgb{100, 200, 250}));
    EXPECT_EQ(r.At(2, 5), (Rgb{50, 100, 125}));
    EXPECT_TRUE(std::isinf(r.DepthAt(1, 1)));
}

TEST(Scene, DrawsLitTurningObjectsInsideThePicture) {
    Scene scene;
    EXPECT_GT(scene.TriangleCount(), 500u);
    for (auto size : {std::pair{200, 120}, std::pair{80, 44}, std::pair{40, 20}, std::pair{9, 8}}) {
        SoftRaster r;
        r.Resize(size.first, size.second);
        scene.Clear(r);
        scene.Draw(r, 1.5);
        int w = r.Width(), h = r.Height(), drawn = 0, border = 0;
        std::set<uint32_t> shades;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool object = !std::isinf(r.DepthAt(x, y));
                drawn += object;
                if (object)
                    shades.insert(r.At(x, y).Packed());
                if (object && (x == 0 || y == 0 || x == w - 1 || y == h - 1))
                    ++border;
            }
        const int side = std::min(w, h);
        EXPECT_GT(drawn, side * side / 6) << w << "x" << h << ": the objects fill a fair part";
        EXPECT_EQ(border, 0) << w << "x" << h << ": the objects stay inside the picture";
        if (side >= 40) {
            EXPECT_GT(shades.size(), 50u) << w << "x" << h << ": lit, not flat";
        }
    }
}

TEST(Scene, TurnsWithTimeAndRepeatsItself) {
    Scene scene;
    auto picture = [&scene](double t) {
        SoftRaster r;
        r.Resize(60, 40);
        scene.Clear(r);
        scene.Draw(r, t);
        return std::vector<Rgb>(r.Pixels(), r.Pixels() + 60 * 40);
    };
    EXPECT_EQ(picture(2.25), picture(2.25));
    std::vector<Rgb> a = picture(2.0), b = picture(2.1);
    int differ = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differ += a[i] != b[i];
    EXPECT_GT(differ, 100) << "a tenth of a second moves the picture";
}

TEST(Scene, TorusAndCubeBothShow) {
    // Told apart by colour: the torus is warm (red above blue), the cube's faces are not.
    Scene scene;
    bool crossing = false;
    for (double t = 0; t < 6 && !crossing; t += 0.25) {
        SoftRaster r;
        r.Resize(80, 60);
        scene.Clear(r);
        scene.Draw(r, t);
        int warm = 0, cool = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                if (std::isinf(r.DepthAt(x, y)))
                    continue;
                Rgb c = r.At(x, y);
                (c.r > c.b + 40 && c.r > c.g ? warm : cool) += 1;
            }
        crossing = warm > 100 && cool > 100;
    }
    EXPECT_TRUE(crossing) << "both objects are seen at once";
}

} // namespace
