//===- kiv/GScreenBase.h - A screen with every operation answered -*- C++ -*-===//
// Derive a screen from this and override only what it does differently: the base keeps what
// Attach hands over, the modes offered, the mode last set, the name and both options, answers
// true to every frame operation and paces SwapBuffers to a steady rate, since the host draws
// as fast as the screen lets it. Built into each image, like the rest of the kit.
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <thread>

#include "kiv/GAddonClass.h"
#include "kiv/components/ScreenModeList.h"
#include "kiv/components/gciScreen.h"
#include "kiv/messaging/GTransmission.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/platform/GError.h"
#include "kiv/platform/GString.h"

class KIV_ADDON_LOCAL GScreenBase : public gciScreen {
public:
    // framesPerSecond 0: SwapBuffers never waits (for a screen that waits for its display).
    explicit GScreenBase(GBaseInterface *innerObject, unsigned framesPerSecond = 60)
        : gciScreen(nullptr, innerObject) {
        SetFrameRate(framesPerSecond);
    }

    bool Attach(GTransmitter *transmitter, GError *error, GId id) override {
        hub = transmitter;
        sink = error;
        caller = id;
        return true;
    }
    bool ResetMode() override { return true; }
    bool InitMode() override { return true; }
    bool SetMode(ScreenMode mode) override {
        chosen = mode;
        return true;
    }
    // May come from the input receiver's thread while a frame is drawn: fill the list before
    // Attach returns and leave it alone afterwards, or guard it yourself.
    Gtl::GrowableArray<ScreenMode> *GetModes() override { return modes.Array(); }
    bool BeginFrame() override { return true; }
    bool DrawFrame() override { return true; }
    bool SwapBuffers() override {
        PaceFrame();
        return true;
    }
    // The input receiver's thread calls this one too.
    bool EnableOption(bool on) override {
        option.store(on);
        return true;
    }
    bool Clear() override { return true; }
    bool SetModeOption(bool on) override {
        modeOption.store(on);
        return true;
    }
    bool SetName(GString title) override {
        name = title;
        return true;
    }

protected:
    // Appends a mode to the list GetModes answers; the caller may set the other fields.
    ScreenMode &AddMode(const char *modeName, int32_t width, int32_t height,
                        int32_t colorDepth = 32) {
        ScreenMode &m = modes.Add();
        m.name = GString(modeName);
        m.width = width;
        m.height = height;
        m.colorDepth = colorDepth;
        return m;
    }
    ScreenModeList &Modes() { return modes; }
    const ScreenMode &Mode() const { return chosen; } // the one last given to SetMode
    const GString &Name() const { return name; }
    bool OptionEnabled() const { return option.load(); }
    bool ModeOptionOn() const { return modeOption.load(); }
    GTransmitter *Hub() const { return hub; }
    GError *Sink() const { return sink; }
    GId Caller() const { return caller; }

    // Tells the host why an operation failed (it prints the sink's text after its own line)
    // and answers false, for `return Fail("...")`.
    bool Fail(const char *why) {
        if (sink)
            sink->SetFatal(GString(why), 1);
        return false;
    }

    // Asks the host to end the run, as closing a window would.
    void EndRun() {
        if (!hub)
            return;
        GTransmission end(eWorldTransmission, eWorldEnd);
        hub->Store(end);
    }

    // Runs call and answers its result; an exception is that call's failure, never the host's.
    template <class Call> bool Guarded(Call &&call) {
        try {
            return call();
        } catch (const std::exception &e) {
            return Fail(e.what());
        } catch (...) {
            return Fail("unknown exception");
        }
    }

    void SetFrameRate(unsigned framesPerSecond) {
        period = framesPerSecond ? std::chrono::nanoseconds(1000000000 / framesPerSecond)
                                 : std::chrono::nanoseconds(0);
        next = Clock::time_point();
    }

    // Sleeps until this frame's slot. Each frame has its own, so the rate stays steady; after a
    // stall of more than one frame the slots start afresh instead of hurrying to catch up.
    void PaceFrame() {
        if (period.count() == 0)
            return;
        Clock::time_point now = Clock::now();
        if (next + period < now)
            next = now;
        std::this_thread::sleep_until(next);
        next += period;
    }

private:
    using Clock = std::chrono::steady_clock;

    ScreenModeList modes;
    ScreenMode chosen;
    GString name;
    std::atomic<bool> option{false};
    std::atomic<bool> modeOption{false};
    GTransmitter *hub = nullptr;
    GError *sink = nullptr;
    GId caller = NULLID;
    std::chrono::nanoseconds period{0};
    Clock::time_point next;
};
