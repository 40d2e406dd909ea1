//===- host/KivMain.cpp - The driver -----------------------------------------===//
// One turn: a frame while a mode runs, the requests the input receiver raised, then the
// delivery of everything stored since the last turn. While a mode runs the screen sets the
// pace; while none runs, a turn that found nothing to do waits a little for a request or a
// stored transmission rather than spin.
//===----------------------------------------------------------------------===//
#include "host/KivMain.h"

#include <chrono>

#include "components/ScreenMode.h"
#include "host/InputReceiver.h"
#include "host/iInput.h"
#include "host/iTimer.h"
#include "messaging/GTransmitter.h"
#include "platform/GString.h"

namespace {

// A few milliseconds at most, in slices short enough that a transmission stored by a
// component meanwhile is delivered soon.
constexpr std::chrono::microseconds kIdleSlice(500);
constexpr int kIdleSlices = 4;

void StoreQuit() {
    GTransmission quit(eWorldTransmission, eWorldQuit);
    gTransmitter.Store(quit);
}

void Frame(InputReceiver &r) {
    iScreen &screen = r.screen;
    screen->BeginFrame();
    if (!screen->Clear()) {
        Output << "Could not Clear\n" << screen.GetString() << "\n";
        StoreQuit();
    }
    // A failed clear still draws and swaps: the quit takes effect only through the hub.
    screen->DrawFrame();
    if (r.modeOptionChanged.load()) {
        screen->SetModeOption(r.modeOption.load());
        r.modeOptionChanged.store(false);
    }
    if (!screen->SwapBuffers()) {
        Output << "Could not swap buffers\n" << screen.GetString() << "\n";
        StoreQuit();
    }
}

void StartMode(InputReceiver &r) {
    iScreen &screen = r.screen;
    uint32_t index = r.modeIndex.load(std::memory_order_relaxed); // published by the flag
    // The first turn asks for mode 1 whatever the screen offers, and a refused key leaves its
    // index behind: an index past the list starts nothing.
    Gtl::GrowableArray<ScreenMode> *modes = screen->GetModes();
    if (!modes || index >= modes->NumMembers()) {
        Output << "Not a supported mode\n";
        return;
    }
    ScreenMode mode((*modes)[index]);
    screen->SetMode(mode);
    if (screen->InitMode()) {
        screen->SetModeOption(r.modeOption.load());
        r.screenActive.store(true);
    } else {
        Output << "Screen failed call to init.\n" << screen.GetString() << "\n";
    }
}

void EndMode(InputReceiver &r) {
    iScreen &screen = r.screen;
    // The option is switched off with the mode but stays asked for: the next mode gets it.
    if (r.modeOption.load())
        screen->SetModeOption(false);
    Output << "Ending ScreenMode.\n";
    if (screen->ResetMode())
        r.screenActive.store(false);
    else
        Output << "Could not reset mode\n" << screen.GetString() << "\n";
}

void IdleWait(InputReceiver &r, uint64_t &seen) {
    for (int i = 0; i < kIdleSlices; ++i) {
        if (gTransmitter.TransmissionCount() > 0)
            return;
        if (r.WaitForRequest(seen, kIdleSlice))
            return;
    }
}

void Run(InputReceiver &r) {
    uint64_t seen = 0;
    while (!r.quitRequested.load()) {
        bool busy = false;
        if (r.screenActive.load())
            Frame(r);
        if (r.modeChangeRequested.exchange(false, std::memory_order_acquire)) {
            StartMode(r);
            busy = true;
        }
        if (r.endModeRequested.exchange(false)) {
            EndMode(r);
            busy = true;
        }
        if (gTransmitter.Send(false))
            busy = true;
        gTransmitter.Send(true);
        if (!busy && !r.screenActive.load())
            IdleWait(r, seen);
    }
}

} // namespace

bool KivMain() {
    InputReceiver receiver;
    iInput input;
    iTimer timer;

    // Only the first failure is told, timer first.
    GError *failed = timer.IsFatal()             ? static_cast<GError *>(&timer)
                     : input.IsFatal()           ? static_cast<GError *>(&input)
                     : receiver.screen.IsFatal() ? static_cast<GError *>(&receiver.screen)
                                                 : nullptr;
    if (failed) {
        Output << failed->GetString() << "\n";
        return false; // timer, input and receiver go in that order
    }

    gTransmitter.AddReceiver(receiver);
    timer->Attach(&gTransmitter);
    receiver.screen->SetName(GString("Ri3D"));

    Run(receiver);

    // Nothing may reach the receiver once it is gone.
    gTransmitter.RemoveReceiver(receiver);
    return true;
}
