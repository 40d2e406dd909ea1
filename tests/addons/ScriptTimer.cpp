//===- tests/addons/ScriptTimer.cpp - A timer that only notes its Attach calls ---===//
#include <messaging/GTransmitter.h>

#include "ScriptSupport.h"

namespace {

// Writes one line to the call log for each Attach, saying whether the transmitter handed over is
// gTransmitter itself, and answers true; Make and the export macro at the end make it loadable.
class ScriptTimer : public gciTimer {
public:
    explicit ScriptTimer(GBaseInterface *inner) : gciTimer(nullptr, inner) {}
    bool Attach(GTransmitter *transmitter) override {
        script::Log(std::string("timer Attach hub=") + (transmitter == &gTransmitter ? "global" : "other"));
        return true;
    }
};

void Make(script::Object *inner) { new ScriptTimer(inner); }

} // namespace

KIV_SCRIPT_EXPORTS("timer", CLSID_GTimer, IID_IGTimer, Make)
