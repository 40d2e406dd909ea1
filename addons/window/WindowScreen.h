//===- addons/window/WindowScreen.h - The screen component of an OpenGL window -*- C++ -*-===//
// SDL2 gives the window, the GL 3.3 core context, the display's modes and the events; the
// scene is drawn by GlScene. Every SDL and GL call happens on the driver's thread (the one
// that attaches, starts modes and draws); the input receiver's thread only reads the mode
// list, which is made once in Attach and never changes, and sets the rate flag, which the
// driver's thread applies to the title. Frames come at most at the display's refresh rate,
// and at a trickle while the window cannot be seen. Window keys and the window's close are stored
// on the hub, from the driver's thread, while it pumps the events each frame. Across a reload
// it carries the scene's time, the mode list (the carried one is shown in place of the one
// Attach made, which never changes), both options, the title, whether the hint was shown and
// where the window was.
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include <SDL.h>
#include <kiv/kiv.h>

#include "GlScene.h"
#include "WindowModes.h"

class WindowScreen : public gciScreen, public GReloadStateBase {
public:
    // Written into the carried state; a map without it is no window screen's.
    static constexpr const char *kStateKind = "kiv window screen";
    // Set to 0 to draw without waiting for the display's refresh, as fast as the machine
    // goes (for measuring): no vsync and no cap on the frames a second.
    static constexpr const char *kVsyncVariable = "KIV_WINDOW_VSYNC";
    // Samples a pixel of the picture (0: no multisampling); the most the driver can give
    // where it gives fewer, none where it gives none.
    static constexpr const char *kSamplesVariable = "KIV_WINDOW_SAMPLES";
    static constexpr int kDefaultSamples = 4;
    // The refresh rate assumed where the display does not say one (a virtual X server).
    static constexpr int kDefaultRefresh = 60;
    // Frames a second at most while the window cannot be seen (minimised or hidden).
    static constexpr int kHiddenFramesPerSecond = 4;
    // In the title of the first window of a run, for a few seconds, unless the rate is on.
    static constexpr const char *kHint = "l modes  0-9 start  f/w  v rate  q quit";
    static constexpr int kHintSeconds = 5;

    explicit WindowScreen(GBaseInterface *base);
    ~WindowScreen() override;

    bool Attach(GTransmitter *transmitter, GError *error, GId caller) override;
    bool ResetMode() override;
    bool InitMode() override;
    bool SetMode(ScreenMode mode) override;
    Gtl::GrowableArray<ScreenMode> *GetModes() override { return listed.load()->Array(); }
    bool BeginFrame() override;
    bool DrawFrame() override;
    bool SwapBuffers() override;
    bool EnableOption(bool on) override;
    bool Clear() override;
    bool SetModeOption(bool on) override;
    bool SetName(GString name) override;

    bool SaveState(GDataMap *state) override;
    bool RestoreState(GDataMap *state) override;

private:
    using Clock = std::chrono::steady_clock;

    bool Fail(const std::string &why); // the text into the error sink; false
    bool FailSdl(const std::string &what);
    bool VideoUp(std::string &why);
    void KeepGl();
    void BuildModes();
    bool Probe(WindowBuffers &buffers, std::string &why);
    static void AskForContext();
    bool Open(std::string &why);
    void DropContext();
    void Close();
    bool Place(); // the window's form for the mode and the option
    void FitUsable();
    void Settle();
    bool Lost(std::string &why);
    void Pump();
    void StoreKey(long code);
    void StoreClose();
    void ShowTitle();
    Clock::time_point Pace(Clock::time_point swapEnd); // the time it leaves

    GError *sink = nullptr;
    std::atomic<GTransmitter *> hub{nullptr};
    bool attached = false;
    bool video = false;      // SDL's video is up
    bool touchedSdl = false; // SDL holds state of ours, to be freed at the end
    bool glKept = false;     // a hold of ours on SDL's GL library
    std::string videoFailure;
    ScreenModeList modes;   // made in Attach
    ScreenModeList carried; // the list of the build before, once restored
    std::atomic<ScreenModeList *> listed{&modes};
    ScreenMode requested;
    bool haveRequest = false;
    bool fullscreenOption = false;
    std::string name = "Kiv";

    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr; // made by the probe, kept from window to window
    bool contextLost = false;        // the driver reset it, or it would no longer be current
    GlScene scene;
    bool closeStored = false;
    bool robust = false; // the context can tell that it was lost
    int width = 0, height = 0;
    bool kept = false;      // keptRect holds the window's place before f
    SDL_Rect keptRect{};    // where the window was and its size
    bool restoring = false; // keptRect is where the window goes back to
    static constexpr int kSettleFrames = 90;
    int settleFrames = 0;
    // The display's usable area while settling, asked for again when the frame changes.
    static constexpr int kUsableFrames = 30;
    bool usableKnown = false;
    SDL_Rect usableArea{};
    int usableFrame[4] = {}; // the frame's top, left, bottom, right when it was asked for
    int usableDisplay = 0;
    int usableAge = 0;

    std::atomic<bool> showRate{false};
    bool rateShown = false;
    Clock::time_point start = Clock::now(), rateSince;

    // What the build before carried over, for the next window.
    bool resuming = false;      // its scene starts at resumeAt, not at 0
    Clock::duration resumeAt{}; // the scene's time when the build before saved it
    bool placeCarried = false;  // a windowed one goes to carriedRect
    SDL_Rect carriedRect{};

    double seconds = 0;
    unsigned framesSince = 0;
    double fps = 0;

    // Frames are paced to the display's refresh where the swap does not wait for it.
    bool paced = true;
    int samples = 0; // a pixel of the scene's picture, as many as the probe found it can take
    Clock::duration period{};
    Clock::time_point frameSlot;

    bool hinted = false, hinting = false;
    Clock::time_point hintUntil;
};
