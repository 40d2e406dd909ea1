//===- addons/window/GlPicture.h - A multisampled picture, averaged onto the window -*- C++ -*-===//
// The scene is drawn into a multisampled framebuffer of our own, which a small shader averages
// onto the window's plain framebuffer before the swap. A multisampled window would have the
// driver do the same, but software GL takes tens of milliseconds to make such a window's
// context and again to resolve its first frame, in every new window, where this picture's
// shader comes from the driver's cache. Every call needs the GL context current.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

#include <epoxy/gl.h>

class GlPicture {
public:
    GlPicture() = default;
    GlPicture(const GlPicture &) = delete;
    GlPicture &operator=(const GlPicture &) = delete;
    ~GlPicture() { Destroy(); }

    // The samples a pixel the current context can give a picture, at most wanted; 0: none.
    static int SamplesFor(int wanted);

    // Compiles the averaging program; with samples 0 there is nothing to make. false with the
    // reason in why.
    bool Create(int samples, std::string &why);
    // Gives back every GL object; the context must still be current.
    void Destroy();
    int Samples() const { return program ? samples : 0; }

    // Draws go into the picture from now on, made (again) at width x height. false: they go
    // onto the window itself (no multisampling, or a picture the driver would not make).
    bool Bind(int width, int height);
    // The picture averaged onto the window's framebuffer, which is bound afterwards.
    void Resolve();

private:
    bool Make(int width, int height);
    void Unmake();

    int samples = 0, width = 0, height = 0;
    bool bound = false, broken = false;
    GLuint framebuffer = 0, colour = 0, depth = 0;
    GLuint program = 0, array = 0;
};
