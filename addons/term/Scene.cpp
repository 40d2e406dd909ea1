//===- addons/term/Scene.cpp - The shared scene, drawn by the software rasteriser ---===//
#include "Scene.h"

#include <algorithm>
#include <cmath>

void Scene::Clear(SoftRaster &raster) const {
    raster.Clear(kSkyTop, kSkyBottom);
}

void Scene::Draw(SoftRaster &raster, double seconds) const {
    DrawMesh(raster, model.Torus(), SceneModel::TorusTurn(seconds));
    DrawMesh(raster, model.Cube(), SceneModel::CubeTurn(seconds));
}

void Scene::DrawMesh(SoftRaster &raster, const SceneMesh &mesh, const Mat3 &turn) const {
    const int w = raster.Width(), h = raster.Height();
    if (w <= 0 || h <= 0)
        return;
    const float focal = 0.5f * float(std::min(w, h)) / std::tan(SceneModel::kHalfFov);
    const float cx = 0.5f * float(w), cy = 0.5f * float(h);

    std::vector<LitVertex> out(mesh.position.size());
    std::vector<bool> drawable(mesh.position.size());
    for (size_t i = 0; i < mesh.position.size(); ++i) {
        const Vec3 p = turn * mesh.position[i];
        float distance = SceneModel::kEye - p.z;
        drawable[i] = distance > SceneModel::kNear;
        float inv = drawable[i] ? 1.0f / distance : 0.0f;
        // -1/distance is affine in screen space, so it interpolates truly; nearer is smaller.
        out[i] = LitVertex{cx + focal * p.x * inv, cy - focal * p.y * inv, -inv, inv,
                           mesh.colour[i],         turn * mesh.normal[i],  p};
    }
    // Lit per pixel, as the window is: the highlight slides over the faces as they turn.
    const Vec3 eye{0, 0, SceneModel::kEye};
    for (size_t k = 0; k + 2 < mesh.index.size(); k += 3) {
        uint32_t a = mesh.index[k], b = mesh.index[k + 1], c = mesh.index[k + 2];
        if (!drawable[a] || !drawable[b] || !drawable[c])
            continue;
        // The meshes are closed and seen from outside, so a face turned away from the eye is
        // always behind one turned towards it: skipping it leaves the picture as it is and
        // spares a third of the pixels' light. Outside is where the corners' normals point.
        const Vec3 &pa = out[a].seen, &pb = out[b].seen, &pc = out[c].seen;
        Vec3 face = (pb - pa).Cross(pc - pa);
        if (face.Dot(out[a].normal + out[b].normal + out[c].normal) < 0)
            face = face * -1.0f;
        if (face.Dot(pa - eye) >= 0)
            continue;
        raster.DrawTriangle(out[a], out[b], out[c], &SceneModel::Light);
    }
}
