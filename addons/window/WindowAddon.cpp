//===- addons/window/WindowAddon.cpp - The window image: its classes and its four exports ---===//
// Loading the image opens no display; the screen does, once it is attached.
//===----------------------------------------------------------------------===//
#include <iterator>

#include <kiv/kiv.h>

#include "AddonServer.h"
#include "WindowInput.h"
#include "WindowScreen.h"

#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const AddonClass kClasses[] = {
    {CLSID_GScreen, IID_IGScreen, "Kiv window screen", KIV_VERSION_TEXT,
     [](GBaseInterface *inner) -> GInterface * { return new WindowScreen(inner); }},
    {CLSID_GInput, IID_IGInput, "Kiv window keyboard", KIV_VERSION_TEXT,
     [](GBaseInterface *inner) -> GInterface * { return new WindowInput(inner); }},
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
