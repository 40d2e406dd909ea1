//===- addons/window/GlShaders.cpp - Compiling and linking a GL program ---------===//
#include "GlShaders.h"

GLuint GlCompile(GLenum kind, const char *text, std::string &why) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    // A longer driver log is cut to fit, still null-terminated.
    char log[512] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    why = std::string("a shader did not compile: ") + log;
    // The log has to be read before the shader is deleted.
    glDeleteShader(shader);
    return 0;
}

GLuint GlLink(const char *vertex, const char *fragment, std::string &why) {
    GLuint vs = GlCompile(GL_VERTEX_SHADER, vertex, why);
    if (!vs)
        return 0;
    GLuint fs = GlCompile(GL_FRAGMENT_SHADER, fragment, why);
    if (!fs) {
        // No program owns the vertex shader yet, so it must be deleted here.
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // An attached shader is only marked by this and goes when its program is deleted. Doing it
    // before the status check covers both outcomes, and leaves the caller just the program to
    // delete.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE)
        return program;
    char log[512] = "";
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    why = std::string("the shader program did not link: ") + log;
    glDeleteProgram(program);
    return 0;
}
