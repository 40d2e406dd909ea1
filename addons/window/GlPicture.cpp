//===- addons/window/GlPicture.cpp - A multisampled picture, averaged onto the window ----===//
#include "GlPicture.h"

#include <algorithm>

#include "GlShaders.h"

namespace {

// One triangle over the whole window, made from the vertex's number alone.
const char kCoverVertex[] = R"(#version 330 core
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The box filter a driver's resolve applies: every sample of the pixel, weighed alike.
const char kAverageFragment[] = R"(#version 330 core
uniform sampler2DMS picture;
uniform int samples;
out vec4 pixel;
void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < samples; ++i)
        sum += texelFetch(picture, at, i);
    pixel = sum / float(samples);
}
)";

} // namespace

int GlPicture::SamplesFor(int wanted) {
    if (wanted < 2)
        return 0; // one sample a pixel is no multisampling
    GLint colours = 0, depths = 0;
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colours);
    glGetIntegerv(GL_MAX_SAMPLES, &depths);
    if (glGetError() != GL_NO_ERROR || wanted > std::min(colours, depths))
        return 0; // more than it has: refused, as a display refuses a form it lacks
    // A driver may give more than asked (the next count it has): a small picture says how many.
    GLuint probe = 0;
    GLint given = 0;
    glGenTextures(1, &probe);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, probe);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, wanted, GL_RGBA8, 1, 1, GL_TRUE);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &given);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glDeleteTextures(1, &probe);
    return glGetError() == GL_NO_ERROR && given >= wanted ? int(given) : 0;
}

bool GlPicture::Create(int wanted, std::string &why) {
    Destroy();
    samples = wanted;
    if (samples < 2)
        return true;
    program = GlLink(kCoverVertex, kAverageFragment, why);
    if (!program)
        return false;
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "picture"), 0);
    glUniform1i(glGetUniformLocation(program, "samples"), samples);
    glUseProgram(0);
    glGenVertexArrays(1, &array); // a core context draws nothing without one
    return true;
}

void GlPicture::Unmake() {
    if (framebuffer)
        glDeleteFramebuffers(1, &framebuffer);
    if (colour)
        glDeleteTextures(1, &colour);
    if (depth)
        glDeleteRenderbuffers(1, &depth);
    framebuffer = colour = depth = 0;
    width = height = 0;
    bound = false;
}

void GlPicture::Destroy() {
    Unmake();
    if (program)
        glDeleteProgram(program);
    if (array)
        glDeleteVertexArrays(1, &array);
    program = array = 0;
    broken = false;
}

bool GlPicture::Make(int w, int h) {
    Unmake();
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, colour);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA8, w, h, GL_TRUE);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, colour,
                           0);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE ||
        glGetError() != GL_NO_ERROR) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        Unmake();
        broken = true; // not asked again each frame: the window's own framebuffer it is
        return false;
    }
    width = w;
    height = h;
    return true;
}

bool GlPicture::Bind(int w, int h) {
    if (!program || broken || w <= 0 || h <= 0)
        return false;
    if (bound && w == width && h == height)
        return true;
    if ((w != width || h != height) && !Make(w, h))
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    bound = true;
    return true;
}

void GlPicture::Resolve() {
    if (!bound)
        return;
    bound = false;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, colour);
    glBindVertexArray(array);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
}
