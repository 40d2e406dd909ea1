//===- addons/window/WindowModes.h - The modes a display offers a GL window -*- C++ -*-===//
// Windowed sizes first (640x480, about half the desktop, the desktop's usable area: what panels
// leave), then the display's own fullscreen sizes, largest first. Every mode carries the
// colour, depth, stencil and accumulation sizes the probed context really has; where nothing
// could be probed, the names say that the sizes and buffers are guesses. A mode drawn with
// multisampling says so after its size, with the samples a pixel.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>
#include <vector>

#include <kiv/kiv.h>

struct WindowBuffers {
    int colour = 24, depth = 24, stencil = 8, accum = 0;
    int samples = 0; // multisampling's samples a pixel; 0 without
};

struct WindowSize {
    int width, height;
};

class WindowModes {
public:
    static constexpr uint8_t kWindowed = 0, kFullscreen = 1; // the modeFlag byte

    // The windowed sizes for a desktop of the given size and usable area (none known: 0x0),
    // without repeats.
    static std::vector<WindowSize> WindowedSizes(WindowSize desktop, WindowSize usable);
    static void Add(ScreenModeList &modes, uint8_t kind, WindowSize size,
                    const WindowBuffers &buffers, int display, bool probed = true);
    static std::string Name(uint8_t kind, WindowSize size, bool probed = true, int samples = 0);
};
