//===- host/iTimer.cpp - The timer component's wrapper -----------------------===//
#include "kiv/host/iTimer.h"

#include "kiv/components/ComponentIds.h"
#include "kiv/core/AddonGuard.h"
#include "kiv/messaging/GTransmitter.h"

iTimer::iTimer() : GComponentWrapper<gciTimer>(CLSID_GTimer, IID_IGTimer) {
    if (IsFatal()) {
        GError cause(*this); // Propagate reads its cause while rewriting this one
        Propagate(GString("iTimer"), GString("iTimer"), cause);
        return;
    }
    // A component that will not attach is no component: the start fails on it.
    if (!GuardAddonCall("Attach", false, [&] { return iface->Attach(&gTransmitter); }))
        Refused(*this);
}
