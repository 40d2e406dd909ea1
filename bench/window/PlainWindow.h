//===- bench/window/PlainWindow.h - A bare SDL2 window with a GL 3.3 core context -*- C++ -*-===//
// The peer the window screen is measured against: no engine around it. It asks for the window
// the window screen asks for (8 bits a channel, 24 depth, 8 stencil, double-buffered, not
// multisampled); its scene's picture takes KIV_WINDOW_SAMPLES samples a pixel (4 when unset), as
// the window screen's does.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdlib>
#include <cstring>

#include <SDL.h>

struct PlainWindow {
    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;

    // As the window screen reads it: a whole number from 0 to 64, else the default 4.
    static int SamplesWanted() {
        const char *v = std::getenv("KIV_WINDOW_SAMPLES");
        if (!v || !*v)
            return 4;
        char *end = nullptr;
        long n = std::strtol(v, &end, 10);
        return *end == '\0' && n >= 0 && n <= 64 ? static_cast<int>(n) : 4;
    }

    bool Open(int x, int y, int width, int height, Uint32 flags) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        video = true;
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        window = SDL_CreateWindow("peer", x, y, width, height, SDL_WINDOW_OPENGL | flags);
        context = window ? SDL_GL_CreateContext(window) : nullptr;
        if (!context)
            return false;
        SDL_GL_SetSwapInterval(0);
        return true;
    }
    // The window and its context, leaving SDL up for any other window of the process.
    void Close() {
        if (context) {
            SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(context);
        }
        if (window)
            SDL_DestroyWindow(window);
        context = nullptr;
        window = nullptr;
    }
    ~PlainWindow() {
        Close();
        if (video)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

private:
    bool video = false;
};
