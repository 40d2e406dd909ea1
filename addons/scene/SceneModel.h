//===- addons/scene/SceneModel.h - The scene both screens draw -*- C++ -*-===//
// A torus and a cube that pass through each other as they turn, so the depth test shows; lit
// per pixel by a key and a fill light with a specular highlight, seen by a perspective camera
// on the z axis looking down -z. The term screen rasterises it in software, the window screen
// with OpenGL; both take the meshes, the camera, the lights and the turns from here, so the
// two pictures are the same.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <vector>

#include "Rgb.h"
#include "Vec3.h"

struct SceneMesh {
    std::vector<Vec3> position, normal, colour; // one each per corner
    std::vector<uint32_t> index;                // three per triangle
};

class SceneModel {
public:
    // The camera: its distance from the origin, half its field of view across the shorter
    // side of the picture (radians), and the nearest distance drawn.
    static constexpr float kEye = 3.6f;
    static constexpr float kHalfFov = 0.5f;
    static constexpr float kNear = 0.5f;
    static constexpr float kFar = 8.0f; // behind everything the scene holds

    // The light a point gets: colour * (ambient + key * n.key + fill * n.fill) plus white
    // specular * (n.halfway)^shininess, each dot product at least 0, where halfway lies between
    // the key light and the way from the point to the eye.
    static constexpr float kAmbient = 0.14f, kKeyWeight = 0.8f, kFillWeight = 0.22f;
    static constexpr float kSpecular = 0.45f, kShininess = 24.0f;
    static Vec3 KeyLight();
    static Vec3 FillLight();

    // The background: a vertical gradient.
    static constexpr Rgb kSkyTop{18, 22, 48};
    static constexpr Rgb kSkyBottom{2, 2, 8};

    SceneModel();

    const SceneMesh &Torus() const { return torus; }
    // The same torus in enough segments that its outline stays round across a whole display.
    static SceneMesh FineTorus();
    const SceneMesh &Cube() const { return cube; }
    size_t TriangleCount() const;

    // How each mesh is turned seconds after the start; the turn repeats after an hour, so
    // the angles stay precise in long runs.
    static Mat3 TorusTurn(double seconds);
    static Mat3 CubeTurn(double seconds);

    // The lit colour of the point seen (turned, in scene units) with normal n (turned, of any
    // length: it is normalised here, as the window's fragment shader does; one too short to
    // have a direction gets the ambient light only). Components may exceed 1. Both screens
    // light each pixel so: the term screen with this, the window with the same sums in GLSL.
    static Vec3 Light(const Vec3 &colour, const Vec3 &n, const Vec3 &seen);

private:
    static SceneMesh MakeTorus(float major, float minor, int around, int across);
    static SceneMesh MakeCube(float half);

    SceneMesh torus, cube;
};
