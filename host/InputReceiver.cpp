//===- host/InputReceiver.cpp - Turns keys into the driver's requests ----------===//
#include "kiv/host/InputReceiver.h"

#include "kiv/components/ComponentIds.h"
#include "kiv/components/ScreenMode.h"
#include "kiv/core/AddonGuard.h"
#include "kiv/core/GId.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/persist/GIntAttrib.h"
#include "kiv/platform/Printable.h"
#include "kiv/platform/TextFunctions.h"

#include <cstdio>
#include <string>

namespace {

// A screen call that threw is told on standard error; the call counts as failed.
void TellThrow() {
    std::string thrown = TakeAddonThrow();
    if (thrown.empty())
        return;
    std::string line = "kiv: the screen's " + Printable(thrown.c_str(), PrintStyle::kLine) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
enum : int32_t {
    kKeyQuit = 113,       // q
    kKeyEndMode = 101,    // e
    kKeyListModes = 108,  // l
    kKeyOptionOn = 102,   // f
    kKeyOptionOff = 119,  // w
    kKeyEnableView = 118, // v
};
} // namespace

InputReceiver::InputReceiver()
    : GThreadedReceiver(), screen(GId_InputReceiverScreen), quitRequested(false),
      screenActive(false), modeChangeRequested(true), endModeRequested(false), modeOption(false),
      modeOptionChanged(false), modeIndex(1), raisedCount(0) {}

InputReceiver::~InputReceiver() {
    EndThread();
}

long InputReceiver::Listen(GTransmission &t) {
    if (t.type != eWorldTransmission && t.type != eInputTransmission)
        return 0;
    return GThreadedReceiver::Listen(t);
}

long InputReceiver::ThreadListen(GTransmission &t) {
    if (t.type == eWorldTransmission)
        WorldTransmission(t);
    else if (t.type == eInputTransmission)
        InputTransmission(t);
    return 0;
}

long InputReceiver::WorldTransmission(GTransmission &t) {
    if (t.code == eWorldEnd || t.code == eWorldQuit) {
        quitRequested.store(true);
        Raised();
    }
    return 0;
}

long InputReceiver::InputTransmission(GTransmission &t) {
    if (t.code != eInputCharDown)
        return 0;
    GIntAttrib key;
    if (!t.data.FindAttrib(&key, Id2Int("CHDN"), SearchByIdCursor))
        return 0;
    int32_t k = key.value;
    std::lock_guard<std::mutex> hold(screenLock);

    if (k == kKeyQuit) {
        // Not straight to the flag: the quit goes round through the hub like every other.
        GTransmission quit(eWorldTransmission, eWorldQuit);
        gTransmitter.Store(quit);
        gTransmitter.Wake(); // a screen's frame sleep ends: the turn that delivers it comes now
    } else if (k == kKeyEndMode) {
        endModeRequested.store(true);
        Raised();
    } else if (k == kKeyListModes) {
        ListModes();
    } else if (k == kKeyOptionOn) {
        modeOption.store(true);
        modeOptionChanged.store(true);
        Raised();
    } else if (k == kKeyOptionOff) {
        modeOption.store(false);
        modeOptionChanged.store(true);
        Raised();
    } else if (k == kKeyEnableView) {
        GuardAddonCall("EnableOption", false, [this] { return screen->EnableOption(true); });
        TellThrow();
    }

    // Only the low byte is a digit: 304 counts as '0' and asks for mode 256.
    if (isNum(static_cast<unsigned char>(k & 0xff)))
        RequestMode(k);
    return 0;
}

void InputReceiver::RequestMode(int32_t key) {
    Output << "Creating screen.\n";
    uint32_t index = static_cast<uint32_t>(key) - 48u; // on the whole key, without overflow
    modeIndex.store(index, std::memory_order_relaxed);
    if (index >= ModeCount()) {
        Output << "Not a supported mode\n";
        return;
    }
    modeChangeRequested.store(true, std::memory_order_release);
    Raised();
}

namespace {
// The listing of one mode, line by line; a null field is the name.
struct ModeLine {
    const char *label;
    int32_t ScreenMode::*number;
};
const ModeLine kModeLines[] = {
    {"DeviceID: ", &ScreenMode::deviceId},
    {"MonitorID: ", &ScreenMode::monitorId},
    {"Name: ", nullptr},
    {"Width: ", &ScreenMode::width},
    {"Height: ", &ScreenMode::height},
    {"Color Depth: ", &ScreenMode::colorDepth},
    {"Z Depth: ", &ScreenMode::zDepth},
    {"Accum Depth: ", &ScreenMode::accumDepth},
    {"Stencil Depth: ", &ScreenMode::stencilDepth},
};
} // namespace

void InputReceiver::ListModes() {
    Output << "Listing modes.\n";
    // The screen may change its list meanwhile: each field is read from the list as it is
    // then, and the listing stops where the list no longer reaches.
    for (unsigned long i = 0; i < ModeCount(); ++i) {
        Output << "ScreenMode number:" << i << "\n";
        for (const ModeLine &line : kModeLines) {
            ScreenMode *m = ModeAt(i);
            if (!m)
                return;
            Output << line.label;
            if (line.number)
                Output << static_cast<long>(m->*line.number);
            else // the screen's own text: shown, never obeyed by the terminal
                Output << Printable(m->name.c_str(), PrintStyle::kLine).c_str();
            Output << "\n";
        }
        Output << "\n\n";
    }
}

unsigned long InputReceiver::ModeCount() {
    Gtl::GrowableArray<ScreenMode> *modes =
        GuardAddonCall("GetModes", static_cast<Gtl::GrowableArray<ScreenMode> *>(nullptr),
                       [this] { return screen->GetModes(); });
    TellThrow();
    return modes ? modes->NumMembers() : 0; // a screen without a list offers no modes
}

ScreenMode *InputReceiver::ModeAt(unsigned long i) {
    Gtl::GrowableArray<ScreenMode> *modes =
        GuardAddonCall("GetModes", static_cast<Gtl::GrowableArray<ScreenMode> *>(nullptr),
                       [this] { return screen->GetModes(); });
    TellThrow();
    return modes && i < modes->NumMembers() ? &(*modes)[i] : nullptr;
}

void InputReceiver::Raised() {
    {
        std::lock_guard<std::mutex> hold(raisedLock);
        ++raisedCount;
    }
    raisedChanged.notify_all();
    gTransmitter.Wake(); // the idle driver sleeps on the hub
}

bool InputReceiver::WaitForRequest(uint64_t &seen, std::chrono::microseconds limit) {
    std::unique_lock<std::mutex> hold(raisedLock);
    bool raised = raisedChanged.wait_for(hold, limit, [&] { return raisedCount != seen; });
    seen = raisedCount;
    return raised;
}
