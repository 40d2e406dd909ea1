//===- kiv/GKeyMessage.h - The message a keyboard stores for a key -*- C++ -*-===//
// A key is an input transmission with the character-down code whose map holds one integer,
// "CHDN", the character's code. Every keyboard builds it here, so receivers read one form.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "kiv/core/GId.h"
#include "kiv/messaging/GTransmission.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/persist/GIntAttrib.h"

#include "kiv/GAddonClass.h"

// Stores the key message for code on to. False when nothing was stored: no transmitter, or
// no room for the character (a key without it would read as no key at all).
KIV_ADDON_LOCAL inline bool GStoreKey(GTransmitter *to, int32_t code) {
    if (!to)
        return false;
    GTransmission t(eInputTransmission, eInputCharDown);
    GIntAttrib chdn;
    chdn.id = Id2Int("CHDN");
    chdn.value = code;
    if (!t.data.AddAttrib(chdn))
        return false;
    to->Store(t);
    return true;
}
