//===- addons/term/TermAddon.cpp - The term image: its classes and its four exports ---===//
// Loading the image touches no terminal; the components do, once they are attached.
//===----------------------------------------------------------------------===//
#include <kiv/kiv.h>

#include "TermInput.h"
#include "TermScreen.h"

const GAddonClass kClasses[] = {
    {CLSID_GScreen, IID_IGScreen, "Kiv terminal screen", KIV_VERSION_TEXT, GAddonMake<TermScreen>},
    {CLSID_GInput, IID_IGInput, "Kiv terminal keyboard", KIV_VERSION_TEXT, GAddonMake<TermInput>},
};

KIV_ADDON_EXPORTS(kClasses)
