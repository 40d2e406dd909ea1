//===- addons/window/GlScene.h - The shared scene, drawn with OpenGL 3.3 core -*- C++ -*-===//
// The meshes, camera, lights and turns of SceneModel, uploaded once and drawn by one small
// shader program with SceneModel's light model taken per pixel, towards the eye from each
// point; the torus in its fine form, so that its outline is round at any size. The sky is a
// gradient quad. With samples it is drawn into a multisampled picture, which Show puts onto the
// window. Every call needs the GL context current on the calling thread.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

#include <epoxy/gl.h>

#include "GlPicture.h"
#include "SceneModel.h"

class GlScene {
public:
    GlScene() = default;
    GlScene(const GlScene &) = delete;
    GlScene &operator=(const GlScene &) = delete;
    ~GlScene() { Destroy(); }

    // Compiles the programs and uploads the meshes, to be drawn with samples a pixel (0: onto
    // the window itself); false with the reason in why.
    bool Create(std::string &why, int samples = 0);
    // Gives back every GL object; the context must still be current.
    void Destroy();
    bool Ready() const { return program != 0; }

    // The sky over the whole picture, every depth far.
    void Clear(int width, int height);
    // The scene seconds after the start, depth-tested, into a picture of width x height.
    void Draw(int width, int height, double seconds);
    // What Clear and Draw drew, onto the window's framebuffer, before its swap.
    void Show();
    int Samples() const { return picture.Samples(); }

private:
    struct Part {
        GLuint array = 0, buffer = 0, index = 0;
        GLsizei count = 0;
    };
    bool Upload(const SceneMesh &mesh, Part &part);

    SceneModel model;
    GLuint program = 0, skyProgram = 0;
    GLint turnAt = -1, scaleAt = -1, depthAt = -1;
    Part torus, cube, sky;
    GlPicture picture;
};
