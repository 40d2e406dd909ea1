//===- addons/window/GlScene.cpp - The shared scene, drawn with OpenGL 3.3 core ---===//
#include "GlScene.h"

#include "GlShaders.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Lit per pixel: the normal, the colour and the point seen are interpolated, and the
// highlight is taken towards the eye from each point, so it slides over the cube's flat faces
// and along the torus as they turn.
const char kSceneVertex[] = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec3 colour;
uniform mat3 turn;
uniform vec2 scale;     // the focal length over half the picture's width and height
uniform vec4 depthMap;  // eye distance, then the two terms that map view depth to clip depth
out vec3 seen, facing, base;
void main() {
    vec3 p = turn * position;
    seen = p;
    facing = turn * normal;
    base = colour;
    float distance = depthMap.x - p.z;
    gl_Position = vec4(scale.x * p.x, scale.y * p.y, depthMap.y * -distance + depthMap.z, distance);
}
)";

// The light directions are used as given, not multiplied by turn, so the lights stay put while the
// meshes rotate under them. Interpolating between corners shortens a normal, hence the normalize
// per pixel. The max calls give a face turned away from a light 0 from it, not a negative share.
const char kSceneFragment[] = R"(#version 330 core
in vec3 seen, facing, base;
uniform vec4 depthMap;
uniform vec3 keyLight, fillLight;
uniform vec4 weights;   // ambient, key, fill, specular
out vec4 pixel;
void main() {
    vec3 n = normalize(facing);
    vec3 toEye = normalize(vec3(0.0, 0.0, depthMap.x) - seen);
    float key = max(dot(n, keyLight), 0.0);
    float fill = max(dot(n, fillLight), 0.0);
    // shininess 24 by squaring: pow costs far more in a software rasteriser, once a pixel.
    float s1 = max(dot(n, normalize(keyLight + toEye)), 0.0);
    float s2 = s1 * s1, s4 = s2 * s2, s8 = s4 * s4;
    float shine = s8 * s8 * s8;
    pixel = vec4(base * (weights.x + weights.y * key + weights.z * fill) + vec3(weights.w * shine),
                 1.0);
}
)";

// Corners are already clip coordinates, so no camera applies. With z and w both 1 the depth comes
// out at the far end. Location 1 is skipped: Upload supplies a normal there, which the sky does
// not read.
const char kSkyVertex[] = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 2) in vec3 colour;
out vec3 lit;
void main() {
    lit = colour;
    gl_Position = vec4(position.xy, 1.0, 1.0);
}
)";

const char kSkyFragment[] = R"(#version 330 core
in vec3 lit;
out vec4 pixel;
void main() {
    pixel = vec4(lit, 1.0);
}
)";

// Maps a channel of 0 to 255 onto 0 to 1, so 51 becomes 0.2.
Vec3 Unit(Rgb c) {
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
}

// glUniform3f writes to the program in use, so the program passed here must already be the current
// one.
void SetVec3(GLuint program, const char *name, const Vec3 &v) {
    glUniform3f(glGetUniformLocation(program, name), v.x, v.y, v.z);
}

} // namespace

// Interleaves the mesh into one buffer, nine floats a vertex: position, normal, colour. The three
// lists must be equally long, since position's length drives the loop. On failure the names made
// so far stay in part, where Create's call to Destroy finds and deletes them.
bool GlScene::Upload(const SceneMesh &mesh, Part &part) {
    std::vector<float> corners;
    corners.reserve(mesh.position.size() * 9);
    for (size_t i = 0; i < mesh.position.size(); ++i)
        for (const Vec3 &v : {mesh.position[i], mesh.normal[i], mesh.colour[i]})
            corners.insert(corners.end(), {v.x, v.y, v.z});
    glGenVertexArrays(1, &part.array);
    glBindVertexArray(part.array);
    glGenBuffers(1, &part.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, part.buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(corners.size() * sizeof(float)), corners.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &part.index);
    // The vertex array records this binding, so it has to happen while part.array is bound;
    // drawing then needs only the array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, part.index);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.index.size() * sizeof(uint32_t)),
                 mesh.index.data(), GL_STATIC_DRAW);
    const GLsizei stride = 9 * sizeof(float);
    // Attribute numbers match the shaders' layout locations. With a stride of 36 bytes, the
    // offsets are 0, 12 and 24.
    for (GLuint at = 0; at < 3; ++at) {
        glEnableVertexAttribArray(at);
        // GL takes the attribute's offset into the bound buffer as a pointer.
        glVertexAttribPointer(at, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void *>( // NOLINT(performance-no-int-to-ptr)
                                  uintptr_t{at} * 3 * sizeof(float)));
    }
    glBindVertexArray(0);
    part.count = GLsizei(mesh.index.size());
    return glGetError() == GL_NO_ERROR;
}

// Either everything is made or nothing is left: each failure goes through Destroy, which also
// makes Ready false again. Destroy comes first too, so a second Create does not leak the objects
// of the one before.
bool GlScene::Create(std::string &why, int samples) {
    Destroy();
    program = GlLink(kSceneVertex, kSceneFragment, why);
    // Skipped when the first link failed, which keeps that failure's reason in why.
    skyProgram = program ? GlLink(kSkyVertex, kSkyFragment, why) : 0;
    if (!skyProgram || !picture.Create(samples, why)) {
        Destroy();
        return false;
    }
    turnAt = glGetUniformLocation(program, "turn");
    scaleAt = glGetUniformLocation(program, "scale");
    depthAt = glGetUniformLocation(program, "depthMap");
    // Uniform values stay with their program, so the lights, weights and depth mapping are set
    // once here; only turn and scale change in Draw.
    glUseProgram(program);
    SetVec3(program, "keyLight", SceneModel::KeyLight());
    SetVec3(program, "fillLight", SceneModel::FillLight());
    glUniform4f(glGetUniformLocation(program, "weights"), SceneModel::kAmbient,
                SceneModel::kKeyWeight, SceneModel::kFillWeight, SceneModel::kSpecular);
    static_assert(SceneModel::kShininess == 24.0f, "the fragment shader squares its way to 24");
    // The standard perspective depth between the near and far distances.
    const float n = SceneModel::kNear, f = SceneModel::kFar;
    // With n = 1 and f = 3 the two terms are -2 and -3. A point at distance 1 gets clip z 2 - 3 =
    // -1, over w 1 gives -1; one at distance 3 gets 6 - 3 = 3, over w 3 gives 1. So near and far
    // land on the ends of GL's depth range.
    glUniform4f(depthAt, SceneModel::kEye, (f + n) / (n - f), 2 * f * n / (n - f), 0);
    glUseProgram(0);

    SceneMesh quad;
    const Vec3 top = Unit(SceneModel::kSkyTop), bottom = Unit(SceneModel::kSkyBottom);
    quad.position = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    // Only there because Upload reads a normal for every vertex.
    quad.normal.assign(4, Vec3{0, 0, 1});
    quad.colour = {bottom, bottom, top, top};
    quad.index = {0, 1, 2, 0, 2, 3};
    if (!Upload(SceneModel::FineTorus(), torus) || !Upload(model.Cube(), cube) ||
        !Upload(quad, sky)) {
        why = "the meshes could not be uploaded";
        Destroy();
        return false;
    }
    return true;
}

// Names are zeroed as they are deleted, so a repeated call, such as the destructor's after an
// explicit Destroy, makes no GL calls.
void GlScene::Destroy() {
    picture.Destroy();
    for (Part *p : {&torus, &cube, &sky}) {
        if (p->array)
            glDeleteVertexArrays(1, &p->array);
        if (p->buffer)
            glDeleteBuffers(1, &p->buffer);
        if (p->index)
            glDeleteBuffers(1, &p->index);
        *p = Part();
    }
    if (program)
        glDeleteProgram(program);
    if (skyProgram)
        glDeleteProgram(skyProgram);
    program = skyProgram = 0;
}

void GlScene::Clear(int width, int height) {
    if (!Ready())
        return;
    // The result may be ignored: on false the drawing simply goes to the window.
    picture.Bind(width, height);
    glViewport(0, 0, width, height);
    // glClear leaves the depth buffer alone while depth writes are masked off. Colour needs no
    // clear, as the sky quad covers every pixel.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    // With the test off no depth is written either, so the sky cannot hide the meshes drawn after
    // it.
    glDisable(GL_DEPTH_TEST);
    glUseProgram(skyProgram);
    glBindVertexArray(sky.array);
    glDrawElements(GL_TRIANGLES, sky.count, GL_UNSIGNED_INT, nullptr);
}

void GlScene::Draw(int width, int height, double seconds) {
    if (!Ready() || width <= 0 || height <= 0)
        return;
    // At Clear's size this changes nothing and the sky stays; another size would remake the
    // picture and lose it.
    picture.Bind(width, height);
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glUseProgram(program);
    // As the rasteriser: the field of view spans the shorter side, pixels stay square.
    const float across = float(std::min(width, height)) / std::tan(SceneModel::kHalfFov);
    // At 800x600, x is scaled by 0.75 / tan and y by 1 / tan, so the height spans the field of
    // view. The division is why Draw returns early on an empty size.
    glUniform2f(scaleAt, across / float(width), across / float(height));
    const Mat3 turns[2] = {SceneModel::TorusTurn(seconds), SceneModel::CubeTurn(seconds)};
    const Part *parts[2] = {&torus, &cube};
    for (int i = 0; i < 2; ++i) {
        glUniformMatrix3fv(turnAt, 1, GL_TRUE, &turns[i].m[0][0]); // our rows are GL's columns
        glBindVertexArray(parts[i]->array);
        glDrawElements(GL_TRIANGLES, parts[i]->count, GL_UNSIGNED_INT, nullptr);
    }
    glBindVertexArray(0);
}

// Does nothing when no picture is bound, since the drawing is then already on the window.
// Resolving changes the depth test, program and viewport, which is why Clear and Draw set theirs
// each time.
void GlScene::Show() {
    picture.Resolve();
}
