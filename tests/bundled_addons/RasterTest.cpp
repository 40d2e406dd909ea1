//===- tests/bundled_addons/RasterTest.cpp - The term screen's rasteriser and scene ---===//
#include <gtest/gtest.h>

#include <algorithm>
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

// A lit corner at screen x, y whose surface is at scene point seen.
LitVertex L(float x, float y, const Vec3 &seen, const Vec3 &normal, const Vec3 &colour,
            float w = 1) {
    return {x, y, -w, w, colour, normal, seen};
}

Rgb Shown(const Vec3 &lit) {
    auto channel = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return {channel(lit.x), channel(lit.y), channel(lit.z)};
}

int Apart(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

int Brightness(Rgb c) {
    return c.r + c.g + c.b;
}

// The surface as it comes to the shader, in colour: each input's x component.
Vec3 ShowInputs(const Vec3 &colour, const Vec3 &normal, const Vec3 &seen) {
    return {colour.x, normal.x, seen.x};
}

// Whether every input a shader was given, and every colour the light made of it, was a
// finite number.
bool gInputsFinite = true, gLightFinite = true;
int gShaded = 0;
Vec3 CheckFinite(const Vec3 &colour, const Vec3 &normal, const Vec3 &seen) {
    ++gShaded;
    for (float v :
         {colour.x, colour.y, colour.z, normal.x, normal.y, normal.z, seen.x, seen.y, seen.z})
        gInputsFinite = gInputsFinite && std::isfinite(v);
    Vec3 lit = SceneModel::Light(colour, normal, seen);
    for (float v : {lit.x, lit.y, lit.z})
        gLightFinite = gLightFinite && std::isfinite(v);
    return lit;
}

const Vec3 kEyePoint{0, 0, SceneModel::kEye};

TEST(SceneLight, FacesTowardsTheLightAreBrighterAndTheHighlightIsWhite) {
    const Vec3 grey{0.5f, 0.5f, 0.5f}, key = SceneModel::KeyLight();
    const Vec3 halfway = (key + Vec3{0, 0, 1}).Normalized();
    struct Case {
        const char *what;
        Vec3 normal;
    } order[] = {
        // From darkest to brightest, for the point at the origin seen from the eye.
        {"away from both lights", (key + SceneModel::FillLight()).Normalized() * -1.0f},
        {"towards the fill light only", SceneModel::FillLight()},
        {"towards the key light", key},
        {"halfway between key light and eye: the highlight", halfway},
    };
    float last = -1;
    for (const Case &c : order) {
        Vec3 lit = SceneModel::Light(grey, c.normal, Vec3{});
        float sum = lit.x + lit.y + lit.z;
        EXPECT_GT(sum, last) << c.what;
        last = sum;
    }
    // Away from both lights there is the ambient light alone.
    Vec3 dark = SceneModel::Light(grey, order[0].normal, Vec3{});
    EXPECT_NEAR(dark.x, 0.5f * SceneModel::kAmbient, 1e-6f);
    // The highlight adds the same white to every channel, on top of the surface's own light:
    // the sums the window's fragment shader does.
    const Vec3 red{0.8f, 0.1f, 0.1f};
    const Vec3 shine = SceneModel::Light(red, halfway, Vec3{});
    const float diffuse =
        SceneModel::kAmbient + SceneModel::kKeyWeight * halfway.Dot(key) +
        SceneModel::kFillWeight * std::max(0.0f, halfway.Dot(SceneModel::FillLight()));
    EXPECT_NEAR(shine.x - red.x * diffuse, SceneModel::kSpecular, 1e-5f);
    EXPECT_NEAR(shine.y - red.y * diffuse, SceneModel::kSpecular, 1e-5f);
    EXPECT_NEAR(shine.z - red.z * diffuse, SceneModel::kSpecular, 1e-5f);
}

TEST(SceneLight, TheNormalIsNormalisedAndTheViewTakenFromThePoint) {
    const Vec3 colour{0.3f, 0.6f, 0.9f}, n = Vec3{0.2f, 0.5f, 0.8f}.Normalized();
    const Vec3 seen{0.4f, -0.3f, 0.5f};
    const Vec3 unit = SceneModel::Light(colour, n, seen);
    // A blend of corner normals comes shorter than 1; a mesh may give them longer.
    for (float length : {0.05f, 0.7f, 1.0f, 3.0f}) {
        Vec3 lit = SceneModel::Light(colour, n * length, seen);
        EXPECT_NEAR(lit.x, unit.x, 1e-5f) << length;
        EXPECT_NEAR(lit.y, unit.y, 1e-5f) << length;
        EXPECT_NEAR(lit.z, unit.z, 1e-5f) << length;
    }
    // The highlight's place depends on where the point is: at the point where the way to the
    // eye and the key light meet on the normal it is at its full strength, elsewhere weaker.
    const Vec3 key = SceneModel::KeyLight();
    const Vec3 at{0.3f, 0.2f, 0.4f};
    const Vec3 mirror = (key + (kEyePoint - at).Normalized()).Normalized();
    const Vec3 black{0, 0, 0};
    EXPECT_NEAR(SceneModel::Light(black, mirror, at).x, SceneModel::kSpecular, 1e-4f);
    EXPECT_LT(SceneModel::Light(black, mirror, Vec3{-0.6f, -0.5f, 0.4f}).x,
              0.8f * SceneModel::kSpecular);
}

TEST(SceneLight, StaysFiniteWhereADirectionIsMissing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Vec3 colour{0.5f, 0.4f, 0.3f};
    struct Case {
        const char *what;
        Vec3 normal, seen;
    } cases[] = {
        {"no normal", {0, 0, 0}, {0, 0, 0}},
        {"a normal too short to turn into one", {1e-30f, 0, 0}, {0, 0, 0}},
        {"a normal not a number", {nan, 0, 1}, {0, 0, 0}},
        {"an infinite normal", {inf, 0, 0}, {0, 0, 0}},
        {"the point at the eye", {0, 0, 1}, kEyePoint},
        {"the eye straight against the key light", {0, 0, 1}, kEyePoint + SceneModel::KeyLight()},
    };
    for (const Case &c : cases) {
        Vec3 lit = SceneModel::Light(colour, c.normal, c.seen);
        for (float v : {lit.x, lit.y, lit.z}) {
            EXPECT_TRUE(std::isfinite(v)) << c.what;
            EXPECT_GE(v, 0.0f) << c.what;
            EXPECT_LE(v, 2.0f) << c.what;
        }
    }
    // With no direction to turn to, only the ambient light is left.
    Vec3 none = SceneModel::Light(colour, Vec3{}, Vec3{});
    EXPECT_FLOAT_EQ(none.x, colour.x * SceneModel::kAmbient);
}

TEST(SoftRaster, ALitTriangleShowsTheSharedLightOfItsSurface) {
    // One surface at all three corners: every pixel is the light of that surface, whatever
    // the blend, and the same colour the window's shader sums for that normal and view.
    const Vec3 colour{0.95f, 0.2f, 0.45f}, seen{0.1f, 0.2f, 0.3f};
    const Vec3 key = SceneModel::KeyLight();
    const Vec3 halfway = (key + (kEyePoint - seen).Normalized()).Normalized();
    for (const Vec3 &n : {key, halfway, key * -1.0f, Vec3{0, 0, 1}, Vec3{0.3f, -0.9f, 0.1f}}) {
        SoftRaster r;
        r.Resize(24, 24);
        r.Clear(kBlack, kBlack);
        r.DrawTriangle(L(0, 0, seen, n, colour, 0.5f), L(24, 0, seen, n, colour, 0.3f),
                       L(0, 24, seen, n, colour, 0.2f), &SceneModel::Light);
        const Rgb want = Shown(SceneModel::Light(colour, n, seen));
        int checked = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x + y < 23; ++x, ++checked)
                ASSERT_LE(Apart(r.At(x, y), want), 1) << x << "," << y;
        EXPECT_GT(checked, 200);
    }
}

TEST(SoftRaster, ALitTriangleBlendsItsSurfaceTrueToPerspective) {
    // Along the top edge, from a near corner (w 1) to one four times as far (w 0.25): half way
    // across on screen is a fifth of the way along the surface, as the window's GL blends it.
    SoftRaster r;
    r.Resize(101, 60);
    r.Clear(kBlack, kBlack);
    r.DrawTriangle(L(0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f),
                   L(100, 0, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, 0.25f),
                   L(0, 100, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f), &ShowInputs);
    const Rgb middle = r.At(50, 0);
    for (uint8_t v : {middle.r, middle.g, middle.b})
        EXPECT_NEAR(v, 0.2 * 255, 3) << "an affine blend would give half";
    // Nine tenths of the way along, near the far corner.
    EXPECT_NEAR(r.At(97, 0).r, 0.907 * 255, 3);
    // Depth stays affine on screen (it is -w): half way between -1 and -0.25.
    EXPECT_NEAR(r.DepthAt(50, 0), -0.625f, 0.01f);
    // The corners keep their own surfaces.
    EXPECT_LE(Apart(r.At(0, 0), kBlack), 2);
}

TEST(SoftRaster, AFlatFaceLitPerPixelHasAHighlightThatMovesAsItTurns) {
    // A square of the scene at z = 0, 3.6 across, two triangles seen by the scene's camera. Lit
    // per corner, its four corners would bound every colour in it; lit per pixel the highlight
    // lies inside, where the normal meets the halfway direction of the point.
    const int size = 120;
    const float focal = 0.5f * float(size) / std::tan(SceneModel::kHalfFov);
    const Vec3 colour{0.3f, 0.15f, 0.4f}; // dark enough that the highlight does not saturate
    auto peak = [&](const Vec3 &n, Rgb &brightest, Rgb &rim) {
        std::vector<LitVertex> quad;
        for (Vec3 p : {Vec3{-1.8f, -1.8f, 0}, Vec3{1.8f, -1.8f, 0}, Vec3{1.8f, 1.8f, 0},
                       Vec3{-1.8f, 1.8f, 0}}) {
            float w = 1 / (SceneModel::kEye - p.z);
            quad.push_back(
                L(0.5f * size + focal * p.x * w, 0.5f * size - focal * p.y * w, p, n, colour, w));
        }
        SoftRaster r;
        r.Resize(size, size);
        r.Clear(kBlack, kBlack);
        r.DrawTriangle(quad[0], quad[1], quad[2], &SceneModel::Light);
        r.DrawTriangle(quad[0], quad[2], quad[3], &SceneModel::Light);
        std::pair<int, int> at{-1, -1};
        brightest = kBlack;
        rim = kBlack;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                if (std::isinf(r.DepthAt(x, y)))
                    continue;
                Rgb c = r.At(x, y);
                if (Brightness(c) > Brightness(brightest)) {
                    brightest = c;
                    at = {x, y};
                }
                bool edge = std::isinf(r.DepthAt(x - 1 < 0 ? 0 : x - 1, y)) || x == 0 ||
                            x == size - 1 || std::isinf(r.DepthAt(x + 1 >= size ? x : x + 1, y));
                if (edge && Brightness(c) > Brightness(rim))
                    rim = c;
            }
        return at;
    };
    // Facing the halfway direction of the square's centre, then turned a little about y.
    const Vec3 key = SceneModel::KeyLight();
    const Vec3 facing = (key + Vec3{0, 0, 1}).Normalized();
    const Vec3 turned = Mat3::RotateY(0.12f) * facing;
    Rgb brightest, rim;
    std::pair<int, int> first = peak(facing, brightest, rim);
    EXPECT_NEAR(first.first, size / 2, 3) << "the highlight of the centre's own halfway";
    EXPECT_NEAR(first.second, size / 2, 3);
    EXPECT_GT(Brightness(brightest), Brightness(rim) + 60) << "a highlight stands out";
    EXPECT_GT(std::min({brightest.r - rim.r, brightest.g - rim.g, brightest.b - rim.b}), 20)
        << "in white";
    std::pair<int, int> second = peak(turned, brightest, rim);
    EXPECT_GT(std::abs(second.first - first.first), 8) << "the highlight follows the turn";
    EXPECT_GT(Brightness(brightest), Brightness(rim) + 60);
}

TEST(SoftRaster, LitTrianglesStayFiniteWhereTheirWeightsDoNot) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Vec3 c{0.5f, 0.5f, 0.5f}, n{0, 0, 1}, p{0, 0, 0};
    const float unit = 1.0f / 256; // the rasteriser's finest step
    struct Case {
        const char *what;
        LitVertex a, b, c;
        int covered;        // -1: any
        bool finite = true; // what the corners hold
    } cases[] = {
        // The corner on the pixel's centre, the edge opposite it not owned: every weight 0.
        {"the smallest triangle, on a pixel centre", L(0.5f, 0.5f, p, n, c),
         L(0.5f + unit, 0.5f, p, n, c), L(0.5f, 0.5f + unit, p, n, c), 1},
        {"a sliver along a row of centres", L(0.5f, 2.5f, p, n, c), L(15.5f, 2.5f, p, n, c),
         L(15.5f, 2.5f + unit, p, n, c), -1},
        {"corners of very different distances", L(0, 0, p, n, c, 1e-30f), L(16, 0, p, n, c, 1e30f),
         L(0, 12, p, n, c, 1.0f), -1},
        {"opposite normals meeting in the middle", L(0, 0, p, n, c), L(16, 0, p, n * -1.0f, c),
         L(0, 12, p, n, c), -1},
        {"a normal not a number", L(0, 0, p, {nan, 0, 0}, c), L(16, 0, p, n, c), L(0, 12, p, n, c),
         -1, false},
        {"huge, cut at the guard band", L(-1e30f, -1e30f, p, n, c), L(1e30f, -1e30f, p, n, c),
         L(0, 1e30f, p, n, c), 16 * 12},
        {"no distance", L(0, 0, p, n, c, 0), L(16, 0, p, n, c), L(0, 12, p, n, c), 0},
        {"behind the eye", L(0, 0, p, n, c, -1), L(16, 0, p, n, c), L(0, 12, p, n, c), 0},
        {"infinitely near", L(0, 0, p, n, c, inf), L(16, 0, p, n, c), L(0, 12, p, n, c), 0},
        {"a distance not a number",
         {0, 0, 0, nan, c, n, p},
         L(16, 0, p, n, c),
         L(0, 12, p, n, c),
         0},
    };
    for (const Case &k : cases) {
        gInputsFinite = gLightFinite = true;
        gShaded = 0;
        SoftRaster r;
        r.Resize(16, 12);
        r.Clear(kBlack, kBlack);
        r.DrawTriangle(k.a, k.b, k.c, &CheckFinite);
        EXPECT_EQ(gInputsFinite, k.finite) << k.what;
        EXPECT_TRUE(gLightFinite) << k.what;
        int covered = 16 * 12 - Count(r, kBlack);
        if (k.covered >= 0) {
            EXPECT_EQ(covered, k.covered) << k.what;
            EXPECT_EQ(gShaded, k.covered) << k.what;
        }
    }
    SoftRaster r;
    r.Resize(16, 12);
    r.Clear(kBlack, kBlack);
    r.DrawTriangle(L(0, 0, p, n, c), L(16, 0, p, n, c), L(0, 12, p, n, c), nullptr);
    EXPECT_EQ(Count(r, kBlack), 16 * 12) << "no shader, no pixels";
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

TEST(Scene, FacesTurnedAwayAreSkippedWithoutChangingThePicture) {
    // Every triangle of both meshes, drawn as the camera sees it, against the scene's picture.
    SceneModel model;
    auto everything = [&model](SoftRaster &r, double t) {
        const int w = r.Width(), h = r.Height();
        const float focal = 0.5f * float(std::min(w, h)) / std::tan(SceneModel::kHalfFov);
        for (int m = 0; m < 2; ++m) {
            const SceneMesh &mesh = m == 0 ? model.Torus() : model.Cube();
            const Mat3 turn = m == 0 ? SceneModel::TorusTurn(t) : SceneModel::CubeTurn(t);
            std::vector<LitVertex> out;
            for (size_t i = 0; i < mesh.position.size(); ++i) {
                Vec3 p = turn * mesh.position[i];
                float inv = 1 / (SceneModel::kEye - p.z);
                out.push_back(L(0.5f * float(w) + focal * p.x * inv,
                                0.5f * float(h) - focal * p.y * inv, p, turn * mesh.normal[i],
                                mesh.colour[i], inv));
            }
            for (size_t k = 0; k + 2 < mesh.index.size(); k += 3)
                r.DrawTriangle(out[mesh.index[k]], out[mesh.index[k + 1]], out[mesh.index[k + 2]],
                               &SceneModel::Light);
        }
    };
    Scene scene;
    for (double t : {0.0, 1.3, 2.7, 4.1, 9.9}) {
        SoftRaster mine, all;
        for (SoftRaster *r : {&mine, &all}) {
            r->Resize(200, 120);
            scene.Clear(*r);
        }
        scene.Draw(mine, t);
        everything(all, t);
        int differ = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                differ += mine.At(x, y) != all.At(x, y);
        // A pixel where a face turned away ties in depth with the one in front may differ.
        EXPECT_LE(differ, 2) << "at " << t << " s";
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
