//===- tests/test_addons/ScriptTimer.cpp - A timer that only notes its Attach calls ---===//
#include <cstdlib>

#include <kiv/messaging/GTransmitter.h>

#include "ScriptSupport.h"

namespace {

class ScriptTimer : public gciTimer {
public:
    explicit ScriptTimer(GBaseInterface *innerOne) : gciTimer(nullptr, innerOne) {
        script::MaybeThrow("timer", "construct");
        // A timer written before the hub could be taken away says nothing and keeps it.
        if (!std::getenv("KIV_TEST_TIMER_KEEPS_HUB"))
            if (GCountingInterface *counting = dynamic_cast<GCountingInterface *>(innerOne))
                counting->Answer(IID_IGTimerRests, this);
    }
    ~ScriptTimer() override { script::Log("timer destroyed"); }
    bool Attach(GTransmitter *transmitter) override {
        const char *hub = transmitter == &gTransmitter ? "global" : "other";
        script::Log(std::string("timer Attach hub=") + (transmitter ? hub : "none"));
        script::MaybeThrow("timer", "Attach");
        return true;
    }
};

const GAddonClass kClasses[] = {
    {CLSID_GTimer, IID_IGTimer, "Script timer", "1.0", GAddonMake<ScriptTimer>},
};

} // namespace

KIV_ADDON_EXPORTS(kClasses)
