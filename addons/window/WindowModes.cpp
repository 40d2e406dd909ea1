//===- addons/window/WindowModes.cpp - The modes a display offers a GL window ---===//
#include "WindowModes.h"

#include <algorithm>

// A 1920x1080 desktop with 1920x1040 usable gives 640x480, 960x540 and 1920x1040. The first is
// offered whatever the desktop.
std::vector<WindowSize> WindowModes::WindowedSizes(WindowSize desktop, WindowSize usable) {
    std::vector<WindowSize> sizes = {{640, 480}};
    if (desktop.width <= 0 || desktop.height <= 0)
        desktop = {1280, 720}; // nothing known: a common one
    // An unknown usable area, or one larger than the desktop, is replaced by the whole desktop,
    // including the assumed 1280x720.
    if (usable.width <= 0 || usable.height <= 0 || usable.width > desktop.width ||
        usable.height > desktop.height)
        usable = desktop;
    WindowSize half{std::max(320, desktop.width / 2), std::max(240, desktop.height / 2)};
    // On a 640x480 desktop the usable size repeats the first entry and is dropped, leaving 640x480
    // and 320x240.
    for (WindowSize s : {half, usable}) {
        bool known = std::any_of(sizes.begin(), sizes.end(), [&](const WindowSize &k) {
            return k.width == s.width && k.height == s.height;
        });
        if (!known)
            sizes.push_back(s);
    }
    return sizes;
}

// Four samples give "Windowed 640x480 (4x multisampled)"; zero adds nothing.
std::string WindowModes::Name(uint8_t kind, WindowSize size, bool probed, int samples) {
    return std::string(kind == kFullscreen ? "Fullscreen " : "Windowed ") +
           std::to_string(size.width) + "x" + std::to_string(size.height) +
           (samples > 0 ? " (" + std::to_string(samples) + "x multisampled)" : "") +
           (probed ? "" : " (guessed: no display could be probed)");
}

void WindowModes::Add(ScreenModeList &modes, uint8_t kind, WindowSize size,
                      const WindowBuffers &buffers, int display, bool probed) {
    ScreenMode &m = modes.Add();
    m.modeFlag = kind;
    m.deviceId = 0;
    m.monitorId = display;
    // Without a probe the sample count is withheld from the name, while the assumed buffer sizes
    // below are still filled in.
    m.name = Name(kind, size, probed, probed ? buffers.samples : 0).c_str();
    m.width = size.width;
    m.height = size.height;
    m.zDepth = buffers.depth;
    m.colorDepth = buffers.colour;
    m.accumDepth = buffers.accum;
    m.stencilDepth = buffers.stencil;
}
