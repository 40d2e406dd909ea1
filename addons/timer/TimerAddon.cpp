//===- addons/timer/TimerAddon.cpp - The timer image: its class and its four exports ---===//
#include <iterator>

#include <kiv/kiv.h>

#include "AddonServer.h"
#include "TimerComponent.h"

#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const AddonClass kClasses[] = {
    {CLSID_GTimer, IID_IGTimer, "Kiv timer", KIV_VERSION_TEXT,
     [](GBaseInterface *inner) -> GInterface * { return new TimerComponent(inner); }},
};

const AddonServer server(kClasses, std::size(kClasses));

} // namespace

KIV_EXPORT bool WCEntryPoint(GComponent *, void *, GCore *) {
    return true;
}

KIV_EXPORT bool WCGetClassObject(const GId &clsid, const GId &iid, void **factory) {
    return server.GetClassObject(clsid, iid, factory);
}

KIV_EXPORT bool WCRegisterServer(unsigned char *path) {
    return server.Register(path);
}

KIV_EXPORT bool WCUnregisterServer() {
    return server.Unregister();
}
