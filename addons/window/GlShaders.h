//===- addons/window/GlShaders.h - Compiling and linking a GL program -*- C++ -*-===//
#pragma once

#include <string>

#include <epoxy/gl.h>

// A shader of the given kind, or 0 with the driver's log in why.
GLuint GlCompile(GLenum kind, const char *text, std::string &why);
// A program of the two shaders, or 0 with the reason in why; the shaders are let go either way.
GLuint GlLink(const char *vertex, const char *fragment, std::string &why);
