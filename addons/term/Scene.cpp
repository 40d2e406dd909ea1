//===- addons/term/Scene.cpp - The rotating, lit picture the term screen shows ---===//
#include "Scene.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kEye = 3.6f;     // camera distance from the origin, looking down -z
constexpr float kHalfFov = 0.5f; // radians
constexpr float kNear = 0.5f;    // nothing this close to the camera is drawn

const Vec3 kKey = Vec3{-0.5f, 0.7f, 0.6f}.Normalized();
const Vec3 kFill = Vec3{0.6f, -0.4f, 0.3f}.Normalized();
const Vec3 kHalfway = (kKey + Vec3{0, 0, 1}).Normalized();

Vec3 Mix(const Vec3 &a, const Vec3 &b, float t) {
    return a * (1 - t) + b * t;
}

} // namespace

Scene::Scene() : torus(MakeTorus(1.05f, 0.36f, 36, 16)), cube(MakeCube(0.62f)) {}

size_t Scene::TriangleCount() const {
    return (torus.index.size() + cube.index.size()) / 3;
}

Scene::Mesh Scene::MakeTorus(float major, float minor, int around, int across) {
    Mesh m;
    const Vec3 warm{1.0f, 0.55f, 0.12f}, rose{0.95f, 0.2f, 0.45f};
    for (int i = 0; i <= around; ++i) {
        float u = 2 * kPi * float(i) / float(around);
        for (int j = 0; j <= across; ++j) {
            float v = 2 * kPi * float(j) / float(across);
            Vec3 centre{major * std::cos(u), major * std::sin(u), 0};
            Vec3 n{std::cos(u) * std::cos(v), std::sin(u) * std::cos(v), std::sin(v)};
            m.position.push_back(centre + n * minor);
            m.normal.push_back(n);
            m.colour.push_back(Mix(warm, rose, 0.5f + 0.5f * std::sin(3 * u)));
        }
    }
    const uint32_t row = uint32_t(across + 1);
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < across; ++j) {
            uint32_t p = uint32_t(i) * row + uint32_t(j);
            m.index.insert(m.index.end(), {p, p + row, p + 1, p + 1, p + row, p + row + 1});
        }
    return m;
}

Scene::Mesh Scene::MakeCube(float half) {
    Mesh m;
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
        uint32_t base = uint32_t(m.position.size());
        for (int k = 0; k < 4; ++k) {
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

void Scene::Clear(SoftRaster &raster) const {
    raster.Clear(kSkyTop, kSkyBottom);
}

void Scene::Draw(SoftRaster &raster, double seconds) const {
    float t = float(std::fmod(seconds, 3600.0)); // keeps the angles precise in long runs
    DrawMesh(raster, torus, Mat3::RotateX(0.5f * t + 1.1f) * Mat3::RotateZ(0.3f * t));
    DrawMesh(raster, cube, Mat3::RotateY(0.9f * t) * Mat3::RotateX(0.6f * t));
}

void Scene::DrawMesh(SoftRaster &raster, const Mesh &mesh, const Mat3 &turn) const {
    const int w = raster.Width(), h = raster.Height();
    if (w <= 0 || h <= 0)
        return;
    const float focal = 0.5f * float(std::min(w, h)) / std::tan(kHalfFov);
    const float cx = 0.5f * float(w), cy = 0.5f * float(h);

    std::vector<RasterVertex> out(mesh.position.size());
    std::vector<bool> drawable(mesh.position.size());
    for (size_t i = 0; i < mesh.position.size(); ++i) {
        Vec3 p = turn * mesh.position[i];
        Vec3 n = turn * mesh.normal[i];
        float key = std::max(0.0f, n.Dot(kKey));
        float fill = std::max(0.0f, n.Dot(kFill));
        float specular = std::pow(std::max(0.0f, n.Dot(kHalfway)), 24.0f);
        Vec3 lit =
            mesh.colour[i] * (0.14f + 0.8f * key + 0.22f * fill) + Vec3{1, 1, 1} * (0.45f * specular);
        float distance = kEye - p.z;
        drawable[i] = distance > kNear;
        float inv = drawable[i] ? 1.0f / distance : 0.0f;
        // -1/distance is affine in screen space, so it interpolates truly; nearer is smaller.
        out[i] =
            RasterVertex{cx + focal * p.x * inv, cy - focal * p.y * inv, -inv, lit.x, lit.y, lit.z};
    }
    for (size_t k = 0; k + 2 < mesh.index.size(); k += 3) {
        uint32_t a = mesh.index[k], b = mesh.index[k + 1], c = mesh.index[k + 2];
        if (drawable[a] && drawable[b] && drawable[c])
            raster.DrawTriangle(out[a], out[b], out[c]);
    }
}
