//===- addons/timer/TimerAddon.cpp - The timer image: its class and its four exports ---===//
#include <kiv/kiv.h>

#include "TimerComponent.h"

const GAddonClass kClasses[] = {
    {CLSID_GTimer, IID_IGTimer, "Kiv timer", KIV_VERSION_TEXT, GAddonMake<TimerComponent>},
};

KIV_ADDON_EXPORTS(kClasses)
