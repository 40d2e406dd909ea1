//===- addons/term/Scene.h - The shared scene, drawn by the software rasteriser -*- C++ -*-===//
// The meshes, camera, lights and turns come from SceneModel (addons/scene); this draws them
// into a raster whose pixels are square (two half-block pixels make one character cell).
//===----------------------------------------------------------------------===//
#pragma once

#include "SceneModel.h"
#include "SoftRaster.h"

class Scene {
public:
    // The background, every depth far.
    void Clear(SoftRaster &raster) const;
    // The scene as it stands seconds after the start, into whatever size the raster has.
    void Draw(SoftRaster &raster, double seconds) const;
    size_t TriangleCount() const { return model.TriangleCount(); }

    static constexpr Rgb kSkyTop = SceneModel::kSkyTop;
    static constexpr Rgb kSkyBottom = SceneModel::kSkyBottom;

private:
    void DrawMesh(SoftRaster &raster, const SceneMesh &mesh, const Mat3 &turn) const;

    SceneModel model;
};
