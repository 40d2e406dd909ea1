//===- tests/test_addons/CoreTestAddon.cpp - One add-on, built in several broken ways ---===//
// The core's loader is tested against real images: compile definitions leave out an export
// or make one refuse, one image per behaviour, so the exports are written here by hand (and
// registration keeps the path as given, for the core's own test of it).
//===----------------------------------------------------------------------===//
#include <kiv/kiv.h>
#include <kiv/persist/reGComponent.h>

#include "TestHello.h"

#ifdef KIV_TEST_FORK_AT_REGISTER
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace {
int entryCalls = 0;
int objectsAlive = 0;
int factoryReleases = 0;

// The SDK's factory, with the releases counted for the tests.
class HelloFactory : public GAddonFactory {
public:
    HelloFactory() : GAddonFactory(kTestHelloClass<42, objectsAlive>) {}
    unsigned long Release() override {
        ++factoryReleases;
        return GAddonFactory::Release();
    }
#ifdef KIV_TEST_FAIL_CREATE
    bool CreateInstance(GBaseInterface *, const GId &, GBaseInterface **) override {
        return false;
    }
#endif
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
#ifdef KIV_TEST_FORK_AT_REGISTER
    // A helper that outlives the tool, holding every descriptor it was born with; its pid
    // goes to the file the test names, and it ends when the test kills it (or in a minute).
    if (pid_t helper = ::fork(); helper == 0) {
        // Off the tool's output pipes, as a helper would be; every other descriptor stays.
        int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3 && null >= 0; ++fd)
            ::dup2(null, fd);
        ::sleep(60);
        ::_exit(0);
    } else if (helper > 0) {
        if (const char *file = std::getenv("KIV_TEST_FORK_PIDFILE"))
            if (FILE *out = std::fopen(file, "w")) {
                std::fprintf(out, "%d\n", int(helper));
                std::fclose(out);
            }
    }
#endif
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
