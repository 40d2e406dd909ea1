//===- host/KivMain.cpp - The driver -----------------------------------------===//
// One turn: a frame while a mode runs, the requests the input receiver raised, then the
// delivery of everything stored since the last turn. While a mode runs the screen sets the
// pace; while none runs, the timer has no hub, and a turn that found nothing to do sleeps until
// the hub's next Store (a key, a quit) or the input receiver's next request, which wakes the
// hub's waiters.
//===----------------------------------------------------------------------===//
#include "kiv/host/KivMain.h"

#include <cstdio>
#include <memory>

#include "kiv/components/ComponentIds.h"
#include "kiv/components/ScreenMode.h"
#include "kiv/core/AddonGuard.h"
#include "kiv/host/CallWatch.h"
#include "kiv/host/InputReceiver.h"
#include "kiv/host/Reloader.h"
#include "kiv/host/StartFailure.h"
#include "kiv/host/iInput.h"
#include "kiv/host/iTimer.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/platform/GString.h"
#include "kiv/platform/Printable.h"

namespace {

// Every way of news to the driver moves the hub's mark, so this is only a safety net.
constexpr long kIdleLimitMillis = 1000;

// The screen writes its error texts itself: they may hold any bytes.
std::string Told(GError &e) {
    return Printable(e.GetString().c_str(), PrintStyle::kLines);
}

void StoreQuit() {
    GTransmission quit(eWorldTransmission, eWorldQuit);
    gTransmitter.Store(quit);
}

// One call into the screen: an exception that leaves it is that call's failure, told on
// standard error; with ends set, it also ends the run (a call whose answer nobody reads).
template <class F> bool ScreenCall(const char *call, F &&f, bool ends = false) {
    CallWatch watch("the screen", call);
    bool ok = GuardAddonCall(call, false, [&] { return bool(f()); });
    std::string thrown = TakeAddonThrow();
    if (!thrown.empty()) {
        std::string line =
            "kiv: the screen's " + Printable(thrown.c_str(), PrintStyle::kLine) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        if (ends)
            StoreQuit();
    }
    return ok;
}

void Frame(InputReceiver &r) {
    iScreen &screen = r.screen;
    ScreenCall(
        "BeginFrame", [&] { return screen->BeginFrame(); }, true);
    if (!ScreenCall("Clear", [&] { return screen->Clear(); })) {
        Output << "Could not Clear\n" << Told(screen).c_str() << "\n";
        StoreQuit();
    }
    // A failed clear still draws and swaps: the quit takes effect only through the hub.
    ScreenCall(
        "DrawFrame", [&] { return screen->DrawFrame(); }, true);
    if (r.modeOptionChanged.load()) {
        ScreenCall("SetModeOption", [&] { return screen->SetModeOption(r.modeOption.load()); });
        r.modeOptionChanged.store(false);
    }
    if (!ScreenCall("SwapBuffers", [&] { return screen->SwapBuffers(); })) {
        Output << "Could not swap buffers\n" << Told(screen).c_str() << "\n";
        StoreQuit();
    }
}

void StartMode(InputReceiver &r) {
    iScreen &screen = r.screen;
    uint32_t index = r.modeIndex.load(std::memory_order_relaxed); // published by the flag
    // The first turn asks for mode 1 whatever the screen offers, and a refused key leaves its
    // index behind: an index past the list starts nothing.
    Gtl::GrowableArray<ScreenMode> *modes = nullptr;
    ScreenCall("GetModes", [&] { return (modes = screen->GetModes()) != nullptr; });
    if (!modes || index >= modes->NumMembers()) {
        Output << "Not a supported mode\n";
        return;
    }
    ScreenMode mode((*modes)[index]);
    if (ScreenCall("SetMode", [&] { return screen->SetMode(mode) || true; }) &&
        ScreenCall("InitMode", [&] { return screen->InitMode(); })) {
        ScreenCall("SetModeOption", [&] { return screen->SetModeOption(r.modeOption.load()); });
        r.screenActive.store(true);
    } else {
        Output << "Screen failed call to init.\n" << Told(screen).c_str() << "\n";
    }
}

void EndMode(InputReceiver &r) {
    iScreen &screen = r.screen;
    // The option is switched off with the mode but stays asked for: the next mode gets it.
    if (r.modeOption.load())
        ScreenCall("SetModeOption", [&] { return screen->SetModeOption(false); });
    Output << "Ending ScreenMode.\n";
    if (ScreenCall("ResetMode", [&] { return screen->ResetMode(); }))
        r.screenActive.store(false);
    else
        Output << "Could not reset mode\n" << Told(screen).c_str() << "\n";
}

// Whether a request is raised that the next turn would carry out.
bool Requested(InputReceiver &r) {
    return r.quitRequested.load() || r.modeChangeRequested.load() || r.endModeRequested.load();
}

// Ticks are wanted only while a mode runs: otherwise the timer has no hub, and its clock
// sleeps with the idle driver instead of waking it twenty times a second for nothing.
// Only a timer that said so is left without a hub: one written before may not expect null.
bool Rests(iTimer &timer) {
    void *side = nullptr;
    bool yes;
    {
        CallWatch watch("the timer", "QueryInterface");
        yes = GuardAddonCall("QueryInterface", false,
                             [&] { return timer->QueryInterface(IID_IGTimerRests, &side); });
    }
    TakeAddonThrow();
    if (yes && side) {
        CallWatch watch("the timer", "Release");
        GuardAddonCall("Release", 0ul,
                       [&] { return static_cast<GBaseInterface *>(side)->Release(); });
        TakeAddonThrow();
    }
    return yes && side;
}

void TimerFollows(iTimer &timer, bool rests, bool &attached, bool wanted) {
    if (!rests || attached == wanted)
        return;
    attached = wanted;
    CallWatch watch("the timer", "Attach");
    GuardAddonCall("Attach", false,
                   [&] { return timer->Attach(wanted ? &gTransmitter : nullptr); });
    TakeAddonThrow(); // attached before: a refusal leaves it as it was
}

void Run(InputReceiver &r, Reloader *reloader, iTimer &timer) {
    bool ticking = true; // attached to the hub by the loads and KivMain
    bool rests = Rests(timer);
    while (!r.quitRequested.load()) {
        // Read before this turn looks at anything: what arrives later moves it.
        uint64_t mark = gTransmitter.StoreMark();
        bool busy = false;
        if (reloader && reloader->Due()) { // between two frames
            reloader->Apply();
            ticking = true; // a new timer is attached to the hub; the line below rests it
            rests = Rests(timer);
        }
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
        TimerFollows(timer, rests, ticking, r.screenActive.load());
        if (gTransmitter.Send(false))
            busy = true;
        gTransmitter.Send(true);
        if (!busy && !r.screenActive.load() && !Requested(r))
            gTransmitter.WaitForStore(mark, kIdleLimitMillis);
    }
}

} // namespace

bool KivMain() {
    // Before the loads: with --reload they take the images from private copies.
    std::unique_ptr<Reloader> reloader;
    if (ReloadAsked()) {
        reloader = std::make_unique<Reloader>();
        reloader->LoadFromCopies();
    }
    // Made first: the loader's lines of the loads below go into the start failure's one line.
    StartReportHold reports;
    // Until the run: the loads and attaches; after it, the releases (the wrappers' ends).
    WatchCall(nullptr, "making and attaching the components");
    InputReceiver receiver;
    iInput input;
    iTimer timer;

    // Only the first failure is told, timer first.
    struct Loaded {
        GError &wrapper;
        const GId &clsid;
        const GId &iid;
        const char *what;
        bool made; // made, but it did not attach
    };
    const Loaded loaded[] = {
        {timer, CLSID_GTimer, IID_IGTimer, "timer", timer.GetGComponent() != nullptr},
        {input, CLSID_GInput, IID_IGInput, "input", input.GetGComponent() != nullptr},
        {receiver.screen, CLSID_GScreen, IID_IGScreen, "screen",
         receiver.screen.GetGComponent() != nullptr}};
    for (const Loaded &l : loaded) {
        if (!l.wrapper.IsFatal())
            continue;
        Output << Told(l.wrapper).c_str() << "\n";
        // Standard output keeps its fixed lines; the reason goes to standard error.
        std::string why =
            StartFailure(l.clsid, l.iid, l.what, l.made ? l.wrapper.GetString().c_str() : nullptr);
        std::fwrite(why.data(), 1, why.size(), stderr);
        std::fflush(stderr);
        WatchCall(nullptr, "releasing the components");
        return false; // timer, input and receiver go in that order
    }

    reports.Release();
    gTransmitter.AddReceiver(receiver);
    {
        CallWatch watch("the timer", "Attach");
        GuardAddonCall("Attach", false, [&] { return timer->Attach(&gTransmitter); });
    }
    TakeAddonThrow(); // attached once already: a second Attach only names the hub again
    ScreenCall("SetName", [&] { return receiver.screen->SetName(GString("Ri3D")); });

    if (reloader)
        reloader->Watch(Reloader::Components{&receiver, &input, &timer,
                                             [&receiver] { EndMode(receiver); },
                                             [&receiver] { StartMode(receiver); }});
    WatchCall(nullptr, "the driver's turn");
    Run(receiver, reloader.get(), timer);
    if (reloader)
        reloader->StopWatching();

    // Nothing may reach the receiver once it is gone.
    gTransmitter.RemoveReceiver(receiver);
    WatchCall(nullptr, "releasing the components");
    return true;
}
