//===- host/iInput.cpp - The input component's wrapper -----------------------===//
#include "host/iInput.h"

#include "components/ComponentIds.h"
#include "messaging/GTransmitter.h"

iInput::iInput() : GComponentWrapper<gciInput>(CLSID_GInput, IID_IGInput) {
    if (IsFatal()) {
        GError cause(*this); // Propagate reads its cause while rewriting this one
        Propagate(GString("iInput"), GString("Initialization"), cause);
        return;
    }
    iface->Attach(&gTransmitter, this);
}
