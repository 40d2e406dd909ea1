//===- addons/term/TermAddon.cpp - The term image: its classes and its four exports ---===//
// Loading the image touches no terminal; the components do, once they are attached.
//===----------------------------------------------------------------------===//
#include <iterator>

#include <kiv/kiv.h>

#include "AddonServer.h"
#include "TermInput.h"
#include "TermScreen.h"

#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const AddonClass kClasses[] = {
    {CLSID_GScreen, IID_IGScreen, "Kiv terminal screen", KIV_VERSION_TEXT,
     [](GBaseInterface *inner) -> GInterface * { return new TermScreen(inner); }},
    {CLSID_GInput, IID_IGInput, "Kiv terminal keyboard", KIV_VERSION_TEXT,
     [](GBaseInterface *inner) -> GInterface * { return new TermInput(inner); }},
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
