//===- addons/scene/SceneModel.cpp - The scene both screens draw ---===//
#include "SceneModel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTorusMajor = 1.05f, kTorusMinor = 0.36f;

Vec3 Mix(const Vec3 &a, const Vec3 &b, float t) {
    return a * (1 - t) + b * t;
}

// Takes the hour off while still in double and only then narrows to float, so the angles keep
// their fine steps in a long run: 3601.5 becomes 1.5.
float Seconds(double seconds) {
    return float(std::fmod(seconds, 3600.0));
}

} // namespace

Vec3 SceneModel::KeyLight() {
    return Vec3{-0.5f, 0.7f, 0.6f}.Normalized();
}

Vec3 SceneModel::FillLight() {
    return Vec3{0.6f, -0.4f, 0.3f}.Normalized();
}

SceneModel::SceneModel()
    : torus(MakeTorus(kTorusMajor, kTorusMinor, 36, 16)), cube(MakeCube(0.62f)) {}

SceneMesh SceneModel::FineTorus() {
    return MakeTorus(kTorusMajor, kTorusMinor, 64, 24);
}

// Three indices make a triangle: the torus of 36 by 16 quads gives 1152 and the cube 12, so 1164
// in all.
size_t SceneModel::TriangleCount() const {
    return (torus.index.size() + cube.index.size()) / 3;
}

// The right-hand matrix acts first: the torus spins about its own axis, z, and is then tilted
// about x, starting from a tilt of 1.1 radians.
Mat3 SceneModel::TorusTurn(double seconds) {
    float t = Seconds(seconds);
    return Mat3::RotateX(0.5f * t + 1.1f) * Mat3::RotateZ(0.3f * t);
}

Mat3 SceneModel::CubeTurn(double seconds) {
    float t = Seconds(seconds);
    return Mat3::RotateY(0.9f * t) * Mat3::RotateX(0.6f * t);
}

Vec3 SceneModel::Light(const Vec3 &colour, const Vec3 &n, const Vec3 &seen) {
    // Worked out once, on the first call, because this function runs for each lit pixel.
    static const Vec3 key = KeyLight(), fill = FillLight();
    float length2 = n.Dot(n);
    // Also NaN; below this 1 / length could overflow.
    if (!(length2 > 1e-24f))
        return colour * kAmbient;
    const Vec3 unit = n * (1.0f / std::sqrt(length2));
    float k = std::max(0.0f, unit.Dot(key));
    float f = std::max(0.0f, unit.Dot(fill));
    // The eye sits at (0, 0, kEye), so the inner difference points from the lit point to the eye;
    // both directions have unit length before they are added, which puts the sum midway between
    // them.
    const Vec3 halfway = (key + (Vec3{0, 0, kEye} - seen).Normalized()).Normalized();
    // The three factors s8 below fix the power at 8 + 8 + 8 = 24. Another kShininess must change
    // that product too, or the highlight would no longer follow the constant.
    static_assert(kShininess == 24.0f, "squared to 24, as the shader takes it");
    float s1 = std::max(0.0f, unit.Dot(halfway));
    float s2 = s1 * s1, s4 = s2 * s2, s8 = s4 * s4;
    return colour * (kAmbient + kKeyWeight * k + kFillWeight * f) +
           Vec3{1, 1, 1} * (kSpecular * s8 * s8 * s8);
}

// Lays (around + 1) * (across + 1) corners ring by ring, then joins neighbours into two triangles
// per quad; 36 by 16 gives 629 corners. Both counts must be above zero, since they are used as
// divisors.
SceneMesh SceneModel::MakeTorus(float major, float minor, int around, int across) {
    SceneMesh m;
    const Vec3 warm{1.0f, 0.55f, 0.12f}, rose{0.95f, 0.2f, 0.45f};
    // The last ring and the last column repeat the first exactly, so the seams close.
    for (int i = 0; i <= around; ++i) {
        // The remainder brings the last ring back to angle 0 itself; the sine of a rounded 2 * pi
        // is not exactly 0 and would leave a hairline gap.
        float u = 2 * kPi * float(i % around) / float(around);
        for (int j = 0; j <= across; ++j) {
            float v = 2 * kPi * float(j % across) / float(across);
            Vec3 centre{major * std::cos(u), major * std::sin(u), 0};
            Vec3 n{std::cos(u) * std::cos(v), std::sin(u) * std::cos(v), std::sin(v)};
            m.position.push_back(centre + n * minor);
            m.normal.push_back(n);
            // The blend weight stays within 0 to 1 and runs through three full waves around the
            // ring, so it too meets itself at the seam.
            m.colour.push_back(Mix(warm, rose, 0.5f + 0.5f * std::sin(3 * u)));
        }
    }
    const uint32_t row = uint32_t(across + 1);
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < across; ++j) {
            // p + 1 is the next corner on the same ring and p + row its neighbour on the next
            // ring. With across = 16 a row is 17 long, so i = 2, j = 3 joins corners 37, 54, 38
            // and 55. Both triangles run counterclockwise seen from outside.
            uint32_t p = uint32_t(i) * row + uint32_t(j);
            m.index.insert(m.index.end(), {p, p + row, p + 1, p + 1, p + row, p + row + 1});
        }
    return m;
}

SceneMesh SceneModel::MakeCube(float half) {
    SceneMesh m;
    // In each entry u cross v equals the normal, which makes the corners run counterclockwise seen
    // from outside; a new or edited face has to keep that.
    struct Face {
        Vec3 normal, u, v, colour;
    } faces[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.15f, 0.75f, 0.85f}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0.2f, 0.45f, 0.95f}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0.35f, 0.9f, 0.45f}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0.9f, 0.9f, 0.3f}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0.85f, 0.85f, 0.9f}},
        {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0.6f, 0.35f, 0.9f}},
    };
    for (const Face &f : faces) {
        // Faces share no corners, because each needs its own normal and colour: 24 corners in all,
        // not 8.
        uint32_t base = uint32_t(m.position.size());
        for (int k = 0; k < 4; ++k) {
            // The signs go (-1, -1), (1, -1), (1, 1), (-1, 1), a walk around the square, so the
            // triangles 0 1 2 and 0 2 3 split it along one diagonal.
            float su = (k == 1 || k == 2) ? 1.0f : -1.0f;
            float sv = (k >= 2) ? 1.0f : -1.0f;
            m.position.push_back((f.normal + f.u * su + f.v * sv) * half);
            m.normal.push_back(f.normal);
            m.colour.push_back(f.colour);
        }
        m.index.insert(m.index.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return m;
}
