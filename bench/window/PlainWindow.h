//===- bench/window/PlainWindow.h - A bare SDL2 window with a GL 3.3 core context -*- C++ -*-===//
// The peer the window screen is measured against: no engine around it. Its window is not
// multisampled; the scene's picture is, as the window screen's (GlScene with samples).
//===----------------------------------------------------------------------===//
#pragma once

#include <SDL.h>

struct PlainWindow {
    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;

    bool Open(int width, int height, Uint32 flags) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        window = SDL_CreateWindow("peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                  height, SDL_WINDOW_OPENGL | flags);
        context = window ? SDL_GL_CreateContext(window) : nullptr;
        if (!context)
            return false;
        SDL_GL_SetSwapInterval(0);
        return true;
    }
    ~PlainWindow() {
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
};
