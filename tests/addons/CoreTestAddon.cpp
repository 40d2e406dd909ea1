//===- tests/addons/CoreTestAddon.cpp - One add-on, built in several broken ways ---===//
// The core's loader is tested against real images: compile definitions leave out an export
// or make one refuse, one image per behaviour.
//===----------------------------------------------------------------------===//
#include <kiv/kiv.h>
#include <persist/reGComponent.h>

#include "TestHello.h"

namespace {
int entryCalls = 0;
int factoryReleases = 0;
int objectsAlive = 0;

class HelloObject : public GBaseInterface {
public:
    HelloObject() { ++objectsAlive; }
    ~HelloObject() override { --objectsAlive; }
    bool QueryInterface(GId const &iid, void **out) override;
};

class HelloImpl : public gciTestHello {
public:
    explicit HelloImpl(HelloObject *inner) : gciTestHello(nullptr, inner) {}
    long Hello() override { return 42; }
};

bool HelloObject::QueryInterface(GId const &iid, void **out) {
    if (iid == IID_TestHello)
        return FinishQI(static_cast<GBaseInterface *>(parent), out);
    return GBaseInterface::QueryInterface(iid, out);
}

class HelloFactory : public GFactory {
public:
    HelloFactory() : GFactory(nullptr, nullptr), count(1) {}
    bool QueryInterface(GId const &, void **out) override {
        *out = nullptr;
        return false;
    }
    unsigned long AddRef() override { return count++; }
    unsigned long Release() override {
        ++factoryReleases;
        unsigned long left = --count;
        if (left == 0)
            delete this;
        return left;
    }
    bool CreateInstance(GBaseInterface *, const GId &iid, GBaseInterface **out) override {
#ifdef KIV_TEST_FAIL_CREATE
        (void)iid;
        (void)out;
        return false;
#else
        HelloObject *inner = new HelloObject;
        new HelloImpl(inner); // becomes the inner object's parent
        bool ok = inner->QueryInterface(iid, reinterpret_cast<void **>(out));
        inner->Release(); // the query's reference is the caller's
        return ok;
#endif
    }

private:
    unsigned long count;
};
} // namespace

#ifndef KIV_TEST_NO_ENTRY
bool WCEntryPoint(GComponent *, void *, GCore *) {
    ++entryCalls;
    return true;
}
#endif

#ifndef KIV_TEST_NO_CLASS_OBJECT
bool WCGetClassObject(const GId &clsid, const GId &iid, void **factory) {
#ifdef KIV_TEST_REFUSE_CLASS
    (void)clsid;
    (void)iid;
    (void)factory;
    return false;
#else
    if (clsid != CLSID_TestHello || iid != GId_IClassGFactory)
        return false;
    *factory = static_cast<GFactory *>(new HelloFactory);
    return true;
#endif
}
#endif

// Images that each register a class of their own: the last word of the class id.
static GId RegisteredClass() {
    GId id = CLSID_TestHello;
#ifdef KIV_TEST_CLASS_WORD
    id.words[3] = KIV_TEST_CLASS_WORD;
#endif
    return id;
}

// Tests build a new core for each case while the image stays loaded, so registration goes to
// the process's current core rather than the one the entry call saw first.
bool WCRegisterServer(unsigned char *path) {
    GCore *core = gCore;
    if (!core)
        return false;
    reGComponent entry;
    entry.componentId = RegisteredClass();
    entry.frnmText = reinterpret_cast<unsigned char *>(const_cast<char *>("Test Hello"));
    entry.vridText = reinterpret_cast<unsigned char *>(const_cast<char *>("1.0"));
    entry.mdnmText = path;
    return core->RegisterComponent(entry, true);
}

bool WCUnregisterServer() {
    GCore *core = gCore;
    if (!core)
        return false;
    reGComponent entry;
    entry.componentId = RegisteredClass();
    return core->RegisterComponent(entry, false);
}

extern "C" int KivTestEntryCalls() {
    return entryCalls;
}
extern "C" int KivTestFactoryReleases() {
    return factoryReleases;
}
extern "C" int KivTestObjectsAlive() {
    return objectsAlive;
}
