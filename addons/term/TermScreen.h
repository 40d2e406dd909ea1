//===- addons/term/TermScreen.h - The screen component of a text terminal -*- C++ -*-===//
// Draws the scene with the software rasteriser into half-block cells and writes, each frame,
// one burst of only the cells that changed, paced to a steady rate. Mode option on: the whole
// terminal (alternate screen); off: a window above the scrolling output. EnableOption(true)
// shows a frame-rate line. The driver calls everything; the input receiver's thread calls
// GetModes and EnableOption at the same time, so the state is kept under one lock and a mode
// list once shown never changes (one carried from the build before is shown in its place).
// Across a reload it carries the scene's time, the mode list, both options, the title and
// whether the hint was shown.
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include <kiv/kiv.h>

#include "CellGrid.h"
#include "FrameEncoder.h"
#include "Palette.h"
#include "Scene.h"
#include "SoftRaster.h"
#include "TermLayout.h"
#include "TermOutput.h"

class TermScreen : public gciScreen, public GReloadStateBase {
public:
    // Written into the carried state; a map without it is no terminal screen's.
    static constexpr const char *kStateKind = "kiv terminal screen";

    static constexpr int kFramesPerSecond = 30;
    // Under the first picture of a run, for a few seconds, unless the rate line is on.
    static constexpr const char *kHint = "l modes  0-9 start  f/w  v rate  q quit";
    static constexpr int kHintSeconds = 5;

    explicit TermScreen(GBaseInterface *base);
    ~TermScreen() override;

    bool Attach(GTransmitter *transmitter, GError *error, GId caller) override;
    bool ResetMode() override;
    bool InitMode() override;
    bool SetMode(ScreenMode mode) override;
    Gtl::GrowableArray<ScreenMode> *GetModes() override { return shown.load()->Array(); }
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

    // The rest run with the lock held.
    bool Fail(const std::string &why); // the text into the error sink; false
    bool Send(const std::string &bytes);
    bool Place(); // fits the requested mode into the terminal as it is now
    bool Start(); // places the picture and sets the terminal up for it
    bool Leave(); // puts the terminal back as it was before Start
    std::string RateLine() const;

    std::mutex lock;
    GError *sink = nullptr;
    bool attached = false;
    ScreenModeList modes;   // made in Attach
    ScreenModeList carried; // the list of the build before, once restored
    std::atomic<ScreenModeList *> shown{&modes};
    ScreenMode requested;
    bool haveRequest = false;
    bool running = false;
    bool whole = false;    // the mode option
    bool anchored = false; // the normal screen's text ends on its last row
    std::atomic<bool> showRate{false};
    bool rateShown = false;
    bool failed = false; // the terminal took no more output
    std::string failure;
    std::string name = "Kiv";

    TermOutput output;
    TermGeometry geometry;
    Palette palette{8};
    SoftRaster raster;
    CellGrid cells;
    FrameEncoder encoder;
    Scene scene;
    std::string frame; // reused, so a frame allocates nothing in the steady state

    Clock::time_point start = Clock::now(), deadline, rateSince;
    std::atomic<GTransmitter *> hub{nullptr};
    uint64_t wakesSeen = 0; // the hub's wake mark when the last frame sleep ended
    double seconds = 0;
    unsigned framesSince = 0;
    size_t bytesSince = 0;
    double fps = 0, bytesPerFrame = 0;
    std::string lastRate;
    bool hinted = false; // the hint's time has been set
    Clock::time_point hintUntil;
};
