//===- addons/window/WindowAddon.cpp - The window image: its classes and its four exports ---===//
// Loading the image opens no display; the screen does, once it is attached.
//===----------------------------------------------------------------------===//
#include <kiv/kiv.h>

#include "WindowInput.h"
#include "WindowScreen.h"

const GAddonClass kClasses[] = {
    {CLSID_GScreen, IID_IGScreen, "Kiv window screen", KIV_VERSION_TEXT, GAddonMake<WindowScreen>},
    {CLSID_GInput, IID_IGInput, "Kiv window keyboard", KIV_VERSION_TEXT, GAddonMake<WindowInput>},
};

KIV_ADDON_EXPORTS(kClasses)
