//===- tests/addons/FailingTimerAddon.cpp - A timer image that ends the process at load ---===//
// Registers the timer class like a real timer; asked for the class, it crashes (or, with
// KIV_TEST_EXIT_AT_LOAD, calls exit), so the host dies after the input has set up the terminal.
//===----------------------------------------------------------------------===//
#include <cstdlib>

#include <kiv/kiv.h>
#include <persist/reGComponent.h>

namespace {

GCore *core = nullptr;

#ifndef KIV_TEST_EXIT_AT_LOAD
// A real fault, not a raised signal; the sanitizers must not turn it into a report first.
__attribute__((noinline, no_sanitize("address", "undefined"))) void Crash(volatile int *at) {
    *at = 1;
}
#endif

} // namespace

bool WCEntryPoint(GComponent *, void *, GCore *given) {
    core = given;
    return true;
}

bool WCGetClassObject(const GId &, const GId &, void **) {
#ifdef KIV_TEST_EXIT_AT_LOAD
    std::exit(3);
#else
    Crash(nullptr);
    return false;
#endif
}

bool WCRegisterServer(unsigned char *path) {
    if (!core || !path)
        return false;
    reGComponent entry;
    entry.componentId = CLSID_GTimer;
    entry.mdnmText = path;
    return core->RegisterComponent(entry, true);
}

bool WCUnregisterServer() {
    reGComponent entry;
    entry.componentId = CLSID_GTimer;
    return core && core->RegisterComponent(entry, false);
}
