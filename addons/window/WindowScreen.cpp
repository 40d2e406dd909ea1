//===- addons/window/WindowScreen.cpp - The screen component of an OpenGL window ---===//
#include "WindowScreen.h"

#include "WindowInput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <kiv/messaging/GTransmission.h>
#include <kiv/messaging/GTransmitter.h>

#include <kiv/GKeyMessage.h>

namespace {

// The keys that type no text but have a character code, as a terminal sends them.
long ControlCode(SDL_Keycode key) {
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return '\r';
    case SDLK_ESCAPE:
        return 0x1b;
    case SDLK_BACKSPACE:
        return 0x7f; // what terminals send for it
    case SDLK_TAB:
        return '\t';
    default:
        return -1;
    }
}

// The code points of UTF-8 text; a broken sequence gives U+FFFD for its first byte.
template <class Each> void CodePoints(const char *text, Each each) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        unsigned char b = *p;
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        long code = extra == 0 ? b : extra == 1 ? (b & 0x1f) : extra == 2 ? (b & 0x0f) : (b & 0x07);
        bool whole = extra >= 0;
        for (int i = 1; whole && i <= extra; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                whole = false;
            else
                code = code << 6 | (p[i] & 0x3f);
        }
        if (!whole) {
            each(0xfffd);
            ++p;
            continue;
        }
        each(code);
        p += 1 + extra;
    }
}

// SDL's position codes for a display, which its macros give as unsigned values.
int CentredOn(int display) {
    return static_cast<int>(SDL_WINDOWPOS_CENTERED_MASK | static_cast<unsigned>(display));
}
int AnywhereOn(int display) {
    return static_cast<int>(SDL_WINDOWPOS_UNDEFINED_MASK | static_cast<unsigned>(display));
}

int SamplesWanted() {
    const char *v = std::getenv(WindowScreen::kSamplesVariable);
    if (!v || !*v)
        return WindowScreen::kDefaultSamples;
    char *end = nullptr;
    long n = std::strtol(v, &end, 10);
    return *end == '\0' && n >= 0 && n <= 64 ? static_cast<int>(n) : WindowScreen::kDefaultSamples;
}

bool VsyncWanted() {
    const char *v = std::getenv(WindowScreen::kVsyncVariable);
    return !(v && std::strcmp(v, "0") == 0);
}

} // namespace

WindowScreen::WindowScreen(GBaseInterface *base)
    : gciScreen(nullptr, base), GReloadStateBase(base) {
    // A build before this one (a reload) has the display open: holding it too keeps it open
    // through that build's end, so this one's windows are not made from nothing.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        video = touchedSdl = true;
        KeepGl();
    }
}

WindowScreen::~WindowScreen() {
    sink = nullptr; // nobody reads it after the last release
    Close();
    DropContext();
    if (glKept)
        SDL_GL_UnloadLibrary();
    if (video)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Also frees the hints, set even when the video did not come up; not while another
    // screen (the next build of this one) still holds the video.
    if (touchedSdl && SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

// The GL library is loaded with the first GL window and unloaded with the last: held from
// the video's start, a new mode's window (and the next build's) finds it ready.
void WindowScreen::KeepGl() {
    glKept = SDL_GL_LoadLibrary(nullptr) == 0;
}

bool WindowScreen::Fail(const std::string &why) {
    if (sink)
        sink->SetWarning(GString(why.c_str()), 1);
    return false;
}

bool WindowScreen::FailSdl(const std::string &what) {
    return Fail("The window screen could not " + what + ": " + SDL_GetError() + ".");
}

bool WindowScreen::VideoUp(std::string &why) {
    if (video)
        return true;
    touchedSdl = true;
    // Keys and the close come as events; SDL must not catch the host's signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A desktop's display only: the others SDL knows draw nowhere a user could see. The
    // user's SDL_VIDEODRIVER still wins.
    const char *x = std::getenv("DISPLAY"), *wayland = std::getenv("WAYLAND_DISPLAY");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "x11,wayland" : "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("The window screen could not open a display (") +
              (x && *x ? "DISPLAY is " + std::string(x) : std::string("DISPLAY is not set")) +
              "): " + SDL_GetError() + ".";
        return false;
    }
    video = true;
    KeepGl();
    return true;
}

// The window's own framebuffer is never multisampled: the scene's picture is (GlPicture).
void WindowScreen::AskForContext() {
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
}

// A hidden window with the context the modes' windows will use, asked what it really has and
// how many samples its pictures can take. The context is kept: a new window needs only to be
// made current with it.
bool WindowScreen::Probe(WindowBuffers &buffers, std::string &why) {
    AskForContext();
    SDL_Window *probe = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16,
                                         16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe) {
        why = std::string("The window screen could not make a window: ") + SDL_GetError() + ".";
        return false;
    }
    SDL_GLContext gl = SDL_GL_CreateContext(probe);
    if (!gl) {
        why = std::string("The window screen could not get an OpenGL 3.3 core context: ") +
              SDL_GetError() + ".";
        SDL_DestroyWindow(probe);
        return false;
    }
    auto get = [](SDL_GLattr attr) {
        int v = 0;
        return SDL_GL_GetAttribute(attr, &v) == 0 && v > 0 ? v : 0;
    };
    buffers.colour = get(SDL_GL_RED_SIZE) + get(SDL_GL_GREEN_SIZE) + get(SDL_GL_BLUE_SIZE);
    buffers.depth = get(SDL_GL_DEPTH_SIZE);
    buffers.stencil = get(SDL_GL_STENCIL_SIZE);
    buffers.accum = get(SDL_GL_ACCUM_RED_SIZE) + get(SDL_GL_ACCUM_GREEN_SIZE) +
                    get(SDL_GL_ACCUM_BLUE_SIZE) + get(SDL_GL_ACCUM_ALPHA_SIZE);
    buffers.samples = samples = GlPicture::SamplesFor(SamplesWanted());
    SDL_GL_MakeCurrent(probe, nullptr);
    context = gl;
    SDL_DestroyWindow(probe);
    return true;
}

void WindowScreen::BuildModes() {
    WindowBuffers buffers; // what is asked for, when nothing can be probed
    WindowSize desktop{0, 0}, usable{0, 0};
    bool up = VideoUp(videoFailure) && Probe(buffers, videoFailure);
    SDL_DisplayMode dm;
    if (video && SDL_GetDesktopDisplayMode(0, &dm) == 0)
        desktop = {dm.w, dm.h};
    SDL_Rect work;
    if (video && SDL_GetDisplayUsableBounds(0, &work) == 0)
        usable = {work.w, work.h};
    for (WindowSize s : WindowModes::WindowedSizes(desktop, usable))
        WindowModes::Add(modes, WindowModes::kWindowed, s, buffers, 0, up);
    if (!up) {
        WindowInput::NoPicture(); // piped keys and their end are all that can end the run
        return;
    }
    // The display lists a size once per refresh rate and format, best first: one of each.
    std::vector<WindowSize> seen;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        if (SDL_GetDisplayMode(0, i, &dm) != 0)
            continue;
        bool known = std::any_of(seen.begin(), seen.end(), [&](const WindowSize &k) {
            return k.width == dm.w && k.height == dm.h;
        });
        if (known)
            continue;
        seen.push_back({dm.w, dm.h});
        WindowModes::Add(modes, WindowModes::kFullscreen, {dm.w, dm.h}, buffers, 0);
    }
}

bool WindowScreen::Attach(GTransmitter *transmitter, GError *error, GId) {
    hub.store(transmitter);
    sink = error;
    if (!attached) {
        attached = true;
        BuildModes();
    }
    return true;
}

bool WindowScreen::SetMode(ScreenMode mode) {
    requested = mode;
    haveRequest = true;
    return true;
}

bool WindowScreen::Open(std::string &why) {
    AskForContext();
    window = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              requested.width, requested.height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window) {
        why = std::string("The window screen could not make a window: ") + SDL_GetError() + ".";
        return false;
    }
    // The kept context serves any window of the form it was made for; one it cannot (the
    // display changed) gets a context of its own.
    if (context && SDL_GL_MakeCurrent(window, context) != 0)
        DropContext();
    if (!context)
        context = SDL_GL_CreateContext(window);
    if (!context) {
        why = std::string("The window screen could not get an OpenGL 3.3 core context: ") +
              SDL_GetError() + ".";
        return false;
    }
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        why = std::string("The window screen could not use its OpenGL context: ") + SDL_GetError() +
              ".";
        return false;
    }
    paced = VsyncWanted();
    SDL_GL_SetSwapInterval(paced ? 1 : 0); // a driver that cannot is left as it is
    robust =
        epoxy_has_gl_extension("GL_KHR_robustness") || epoxy_has_gl_extension("GL_ARB_robustness");
    std::string sceneWhy;
    if (!scene.Create(sceneWhy, samples)) {
        why = "The window screen could not set up its drawing: " + sceneWhy + ".";
        return false;
    }
    // A new window has no way back of its own; a place carried from the build before is one,
    // taken now in a window and kept for the way back from the whole display.
    kept = placeCarried && requested.modeFlag == WindowModes::kWindowed;
    if (kept)
        keptRect = carriedRect;
    placeCarried = false;
    restoring = false;
    if (!Place()) {
        why = std::string("The window screen could not size its window: ") + SDL_GetError() + ".";
        return false;
    }
    if (!hinted) {
        hinted = hinting = true;
        hintUntil = Clock::now() + std::chrono::seconds(kHintSeconds);
    }
    if (hinting)
        ShowTitle();
    SDL_ShowWindow(window);
    settleFrames = kSettleFrames;
    SDL_DisplayMode shown;
    int refresh =
        SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window)), &shown) == 0 &&
                shown.refresh_rate > 0
            ? shown.refresh_rate
            : kDefaultRefresh;
    period = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / refresh;
    frameSlot = Clock::now();
    closeStored = false;
    rateShown = false;
    rateSince = Clock::now();
    framesSince = 0;
    fps = 0;
    return true;
}

void WindowScreen::DropContext() {
    if (context)
        SDL_GL_DeleteContext(context);
    context = nullptr;
    contextLost = false;
}

void WindowScreen::Close() {
    if (context) {
        if (window && SDL_GL_MakeCurrent(window, context) == 0)
            scene.Destroy();
        SDL_GL_MakeCurrent(window, nullptr);
        if (contextLost)
            DropContext(); // the next window gets a new one
    }
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
        SDL_PumpEvents(); // the window's last events go now, not into the next window
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

// Mode option on: a borderless window over the whole display. It needs no window manager
// (none would act on a fullscreen request), and the ones there are treat it as fullscreen.
// A window manager's frame (the title bar, the borders) is known once the window is shown; a
// window that would reach past the usable area (the display less the panels) is made to fit.
// Asking for the usable area is a round trip to the display (about 0.1 ms here), while SDL keeps
// the frame's size at hand: the area is asked for when the settling starts, again whenever the
// frame or the display changes (the window manager has framed the window and set its area by
// then), and every so many frames in case the panels change meanwhile.
void WindowScreen::FitUsable() {
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right); // none known: all 0
    const int frame[4] = {top, left, bottom, right};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    if (!usableKnown || !std::equal(frame, frame + 4, usableFrame) || display != usableDisplay ||
        --usableAge <= 0) {
        usableKnown = SDL_GetDisplayUsableBounds(display, &usableArea) == 0;
        std::copy(frame, frame + 4, usableFrame);
        usableDisplay = display;
        usableAge = kUsableFrames;
    }
    if (!usableKnown)
        return;
    const SDL_Rect work = usableArea;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const int roomW = work.w - left - right, roomH = work.h - top - bottom;
    if (w <= roomW && h <= roomH)
        return;
    w = std::min(w, roomW);
    h = std::min(h, roomH);
    SDL_SetWindowSize(window, w, h);
    SDL_SetWindowPosition(window, work.x + left + (roomW - w) / 2, work.y + top + (roomH - h) / 2);
}

bool WindowScreen::Place() {
    int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    if (fullscreenOption) {
        // Where the user had the window, at the size it had, for the way back.
        if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) &&
            requested.modeFlag == WindowModes::kWindowed && !kept) {
            SDL_GetWindowPosition(window, &keptRect.x, &keptRect.y);
            SDL_GetWindowSize(window, &keptRect.w, &keptRect.h);
            kept = true;
        }
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(display, &bounds) != 0 || SDL_SetWindowFullscreen(window, 0) != 0)
            return false;
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
        SDL_RaiseWindow(window);
        return true;
    }
    SDL_SetWindowBordered(window, SDL_TRUE);
    if (requested.modeFlag == WindowModes::kFullscreen) {
        // The display switches to the mode's own size.
        SDL_DisplayMode want{}, got{};
        want.w = requested.width;
        want.h = requested.height;
        if (!SDL_GetClosestDisplayMode(display, &want, &got) ||
            SDL_SetWindowDisplayMode(window, &got) != 0)
            return false;
        SDL_SetWindowPosition(window, AnywhereOn(display), AnywhereOn(display));
        SDL_SetWindowSize(window, requested.width, requested.height);
        return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
    }
    if (SDL_SetWindowFullscreen(window, 0) != 0)
        return false;
    if (kept) {
        kept = false;
        SDL_SetWindowSize(window, keptRect.w, keptRect.h);
        SDL_SetWindowPosition(window, keptRect.x, keptRect.y);
        restoring = true; // the frame comes back later, which moves the window again
        settleFrames = kSettleFrames;
        return true;
    }
    SDL_SetWindowSize(window, requested.width, requested.height);
    SDL_SetWindowPosition(window, CentredOn(display), CentredOn(display));
    return true;
}

bool WindowScreen::InitMode() {
    if (!haveRequest)
        return Fail("No screen mode was set before it was to start.");
    if (requested.width < 1 || requested.height < 1)
        return Fail("The screen mode has no size.");
    std::string why = videoFailure;
    if (!VideoUp(why))
        return Fail(why);
    Close(); // a new mode without ending the one before
    if (!Open(why)) {
        Close();
        return Fail(why);
    }
    start = Clock::now();
    if (resuming)
        start -= resumeAt; // the scene goes on from where the build before left it
    resuming = false;
    return true;
}

bool WindowScreen::SaveState(GDataMap *state) {
    if (!state)
        return false;
    GDataMap &s = *state;
    bool ok = GStatePut(s, "KIND", kStateKind) && GStatePut(s, "RATE", showRate.load()) &&
              GStatePut(s, "FULL", fullscreenOption) && GStatePut(s, "HINT", hinted) &&
              GStatePut(s, "NAME", name.c_str()) && GStatePutModes(s, "MODS", *listed.load());
    if (ok && window) {
        // Only a running mode's scene goes on; the next one would start afresh anyway.
        ok = GStatePut(s, "TIME", std::chrono::duration<double>(Clock::now() - start).count());
        // Where the user has the window, or had it before it covered the whole display.
        SDL_Rect r{};
        bool have = false;
        if (requested.modeFlag == WindowModes::kWindowed && !fullscreenOption) {
            SDL_GetWindowPosition(window, &r.x, &r.y);
            SDL_GetWindowSize(window, &r.w, &r.h);
            have = true;
        } else if (kept) {
            r = keptRect;
            have = true;
        }
        GDataMap place;
        if (ok && have)
            ok = GStatePut(place, "XPOS", int32_t(r.x)) && GStatePut(place, "YPOS", int32_t(r.y)) &&
                 GStatePut(place, "WIDE", int32_t(r.w)) && GStatePut(place, "HIGH", int32_t(r.h)) &&
                 GStatePut(s, "PLAC", place);
    }
    return ok;
}

// The map was written by another build: each field is taken only in the form and range
// this one writes, and one that is not keeps what a fresh screen has.
bool WindowScreen::RestoreState(GDataMap *state) {
    if (!GStateIs(state, "KIND", kStateKind))
        return false;
    GDataMap &s = *state;
    constexpr int32_t kFar = 1 << 16; // past any display's pixels
    double was = 0;
    if (GStateGet(s, "TIME", was, 0, 1e9)) {
        resumeAt = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(was));
        resuming = true;
    }
    bool on = false;
    if (GStateGet(s, "RATE", on))
        showRate.store(on);
    if (!window && GStateGet(s, "FULL", on))
        fullscreenOption = on; // an open window changes its form through SetModeOption only
    if (GStateGet(s, "HINT", on))
        hinted = on;
    GString title;
    if (GStateGet(s, "NAME", title, 255))
        SetName(title);
    GDataMap place;
    SDL_Rect r{};
    if (GStateGet(s, "PLAC", place) && GStateGet(place, "XPOS", r.x, -kFar, kFar) &&
        GStateGet(place, "YPOS", r.y, -kFar, kFar) && GStateGet(place, "WIDE", r.w, 1, kFar) &&
        GStateGet(place, "HIGH", r.h, 1, kFar)) {
        carriedRect = r;
        placeCarried = true;
    }
    // Shown once, and then never changed: the input receiver may be reading the list.
    if (listed.load() == &modes && carried.Count() == 0) {
        bool sound = GStateGetModes(s, "MODS", carried);
        for (unsigned long i = 0; sound && i < carried.Count(); ++i)
            sound = carried[i].modeFlag == WindowModes::kWindowed ||
                    carried[i].modeFlag == WindowModes::kFullscreen;
        if (sound)
            listed.store(&carried);
        else
            carried.Clear();
    }
    return true;
}

bool WindowScreen::ResetMode() {
    Close();
    return true;
}

bool WindowScreen::SetModeOption(bool on) {
    fullscreenOption = on;
    if (window && !Place())
        return FailSdl(on ? "go fullscreen" : "leave fullscreen");
    return true;
}

bool WindowScreen::EnableOption(bool on) {
    showRate.store(on);
    return true;
}

bool WindowScreen::SetName(GString text) {
    name.clear();
    for (const char *p = text.c_str(); p && *p; ++p)
        name += static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f ? '?' : *p;
    if (window)
        ShowTitle();
    return true;
}

void WindowScreen::StoreKey(long code) {
    GStoreKey(hub.load(), int32_t(code));
}

void WindowScreen::StoreClose() {
    GTransmitter *to = hub.load();
    if (closeStored || !to)
        return;
    closeStored = true;
    GTransmission t(eWorldTransmission, eWorldEnd);
    to->Store(t);
}

void WindowScreen::Pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            StoreClose();
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                StoreClose();
            break;
        case SDL_TEXTINPUT:
            CodePoints(e.text.text, [this](long code) { StoreKey(code); });
            break;
        case SDL_KEYDOWN:
            // Ctrl-C ends the run, as in the terminal; text keys come as SDL_TEXTINPUT.
            if (e.key.keysym.sym == SDLK_c && (e.key.keysym.mod & KMOD_CTRL))
                StoreClose();
            else if (long code = ControlCode(e.key.keysym.sym); code >= 0)
                StoreKey(code);
            break;
        default:
            break;
        }
    }
}

// For the first frames after a window is shown or given back, its window manager may still
// be adding its frame: once the frame's size is known, the window is fitted or put back again.
void WindowScreen::Settle() {
    if (settleFrames <= 0 || fullscreenOption)
        return;
    if (settleFrames == kSettleFrames)
        usableKnown = false; // a new settling: the display may have changed since the last
    --settleFrames;
    if (requested.modeFlag != WindowModes::kWindowed)
        return;
    if (restoring) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        if (x == keptRect.x && y == keptRect.y)
            restoring = false;
        else
            SDL_SetWindowPosition(window, keptRect.x, keptRect.y);
        return;
    }
    FitUsable();
}

bool WindowScreen::BeginFrame() {
    if (!window)
        return false;
    Pump();
    Settle();
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    SDL_GL_GetDrawableSize(window, &width, &height);
    return true;
}

bool WindowScreen::Lost(std::string &why) {
    if (!window || !context) {
        why = "The window screen has no window: its mode was ended.";
        return true;
    }
    if (SDL_GL_GetCurrentContext() != context && SDL_GL_MakeCurrent(window, context) != 0) {
        contextLost = true;
        why = std::string("The window screen lost its OpenGL context: ") + SDL_GetError() + ".";
        return true;
    }
    if (robust && glGetGraphicsResetStatus() != GL_NO_ERROR) {
        contextLost = true;
        why = "The window screen lost its OpenGL context: the driver reset it.";
        return true;
    }
    return false;
}

bool WindowScreen::Clear() {
    if (!window)
        return true;
    std::string why;
    if (Lost(why))
        return Fail(why);
    scene.Clear(width, height);
    return true;
}

bool WindowScreen::DrawFrame() {
    if (window && context)
        scene.Draw(width, height, seconds);
    return true;
}

void WindowScreen::ShowTitle() {
    if (!showRate.load()) {
        SDL_SetWindowTitle(window, hinting ? (name + "  " + kHint).c_str() : name.c_str());
        return;
    }
    char text[200];
    std::snprintf(text, sizeof text, "%s  %dx%d  %.1f fps", name.c_str(), width, height, fps);
    SDL_SetWindowTitle(window, text);
}

// Software GL and many virtual displays return from the swap at once even with vsync asked
// for: without a cap such a window draws hundreds of frames a second that nobody sees.
WindowScreen::Clock::time_point WindowScreen::Pace(Clock::time_point swapEnd) {
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) {
        // Nothing can be seen: a trickle of frames, and the window's own events (shown again,
        // a key) end the wait at once. The event stays queued for the next frame's pump.
        SDL_WaitEventTimeout(nullptr, 1000 / kHiddenFramesPerSecond);
        frameSlot = Clock::now();
        return frameSlot;
    }
    if (!paced)
        return swapEnd;
    // Each frame has its slot a refresh after the last; a frame that ends past it (a swap that
    // waited for the display, or a slow one) starts the count again and does not make the next
    // ones hurry, so no second holds more frames than the display shows.
    frameSlot += period;
    if (frameSlot <= swapEnd) {
        frameSlot = swapEnd;
        return swapEnd;
    }
    std::this_thread::sleep_until(frameSlot);
    return Clock::now();
}

bool WindowScreen::SwapBuffers() {
    if (!window)
        return true;
    std::string why;
    if (Lost(why))
        return Fail(why);
    scene.Show();
    SDL_GL_SwapWindow(window);
    if (GLenum error = glGetError(); error == GL_CONTEXT_LOST) {
        contextLost = true;
        return Fail("The window screen lost its OpenGL context.");
    }
    Clock::time_point now = Pace(Clock::now());
    ++framesSince;
    double span = std::chrono::duration<double>(now - rateSince).count();
    bool fresh = span >= 1.0;
    if (fresh) {
        fps = framesSince / span;
        framesSince = 0;
        rateSince = now;
    }
    bool wanted = showRate.load();
    bool hintEnds = hinting && now >= hintUntil;
    hinting = hinting && !hintEnds;
    if (wanted != rateShown || (wanted && fresh) || hintEnds) {
        ShowTitle();
        rateShown = wanted;
    }
    return true;
}
