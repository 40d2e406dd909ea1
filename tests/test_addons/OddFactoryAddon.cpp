//===- tests/test_addons/OddFactoryAddon.cpp - An add-on whose answers do not add up ---===//
// Each build says yes and hands over less than it promised: a null factory, a null object,
// or a factory whose Release answers nonsense. The core must turn each into the failure text
// of its step, never a crash. The exports are written by hand on purpose.
//===----------------------------------------------------------------------===//
#include <climits>

#include <kiv/kiv.h>
#include <kiv/persist/reGComponent.h>

#include "TestHello.h"

namespace {
int factoryReleases = 0;
int objectsAlive = 0;

// Never freed: an odd Release must not make the core release again or read it afterwards.
class OddFactory : public GAddonFactory {
public:
    OddFactory() : GAddonFactory(kTestHelloClass<7, objectsAlive>) {}
    unsigned long AddRef() override { return 2; }
    unsigned long Release() override {
        ++factoryReleases;
        return ULONG_MAX; // neither a count nor zero
    }
#ifdef KIV_TEST_NULL_OBJECT
    bool CreateInstance(GBaseInterface *, const GId &, GBaseInterface **out) override {
        *out = nullptr;
        return true;
    }
#endif
};

OddFactory theFactory;
} // namespace

bool WCEntryPoint(GComponent *, void *, GCore *) {
    return true;
}

bool WCGetClassObject(const GId &clsid, const GId &, void **factory) {
    if (clsid != CLSID_TestHello)
        return false;
#ifdef KIV_TEST_NULL_FACTORY
    *factory = nullptr;
#else
    *factory = static_cast<GFactory *>(&theFactory);
#endif
    return true;
}

bool WCRegisterServer(unsigned char *) {
    return false;
}
bool WCUnregisterServer() {
    return false;
}

extern "C" int KivTestFactoryReleases() {
    return factoryReleases;
}
extern "C" int KivTestObjectsAlive() {
    return objectsAlive;
}
