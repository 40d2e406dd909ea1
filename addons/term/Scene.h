//===- addons/term/Scene.h - The rotating, lit picture the term screen shows -*- C++ -*-===//
// A torus and a cube that pass through each other as they turn, so the depth test shows;
// lit per corner by a key and a fill light, seen through a perspective camera whose pixels
// are square (two half-block pixels make one character cell).
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <vector>

#include "Rgb.h"
#include "SoftRaster.h"
#include "Vec3.h"

class Scene {
public:
    Scene();

    // The background, every depth far.
    void Clear(SoftRaster &raster) const;
    // The scene as it stands seconds after the start, into whatever size the raster has.
    void Draw(SoftRaster &raster, double seconds) const;
    size_t TriangleCount() const;

    static constexpr Rgb kSkyTop{18, 22, 48};
    static constexpr Rgb kSkyBottom{2, 2, 8};

private:
    struct Mesh {
        std::vector<Vec3> position, normal, colour;
        std::vector<uint32_t> index; // three per triangle
    };
    static Mesh MakeTorus(float major, float minor, int around, int across);
    static Mesh MakeCube(float half);
    void DrawMesh(SoftRaster &raster, const Mesh &mesh, const Mat3 &turn) const;

    Mesh torus, cube;
};
