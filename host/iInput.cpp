//===- host/iInput.cpp - The input component's wrapper -----------------------===//
#include "kiv/host/iInput.h"

#include "kiv/components/ComponentIds.h"
#include "kiv/core/AddonGuard.h"
#include "kiv/messaging/GTransmitter.h"

iInput::iInput() : GComponentWrapper<gciInput>(CLSID_GInput, IID_IGInput) {
    if (IsFatal()) {
        GError cause(*this); // Propagate reads its cause while rewriting this one
        Propagate(GString("iInput"), GString("Initialization"), cause);
        return;
    }
    // A component that will not attach is no component: the start fails on it.
    if (!GuardAddonCall("Attach", false, [&] { return iface->Attach(&gTransmitter, this); }))
        Refused(*this);
}
