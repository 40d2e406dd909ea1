//===- host/iScreen.cpp - The screen component's wrapper ---------------------===//
#include "kiv/host/iScreen.h"

#include "kiv/components/ComponentIds.h"
#include "kiv/core/AddonGuard.h"
#include "kiv/messaging/GTransmitter.h"

iScreen::iScreen(GId id) : GComponentWrapper<gciScreen>(CLSID_GScreen, IID_IGScreen) {
    if (IsFatal()) {
        GError cause(*this); // Propagate reads its cause while rewriting this one
        Propagate(GString("iScreen"), GString("Initialization"), cause);
        return;
    }
    // A component that will not attach is no component: the start fails on it.
    if (!GuardAddonCall("Attach", false, [&] { return iface->Attach(&gTransmitter, this, id); }))
        Refused(*this);
}
