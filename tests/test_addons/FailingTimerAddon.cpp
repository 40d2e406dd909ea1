//===- tests/test_addons/FailingTimerAddon.cpp - A timer image that ends the process at load --===//
// Registers the timer class like a real timer; asked for the class, it crashes (or, with
// KIV_TEST_EXIT_AT_LOAD, calls exit), so the host dies after the input has set up the terminal.
// Only that export is written by hand, since it must fail; registration is the kit's.
//===----------------------------------------------------------------------===//
#include <cstdlib>

#include <kiv/kiv.h>

namespace {

#ifndef KIV_TEST_EXIT_AT_LOAD
// A real fault, not a raised signal; the sanitizers must not turn it into a report first.
__attribute__((noinline, no_sanitize("address", "undefined"))) void Crash(volatile int *at) {
    *at = 1;
}
#endif

// No object is ever made, so the class has no make entry.
const GAddonClass kClasses[] = {
    {CLSID_GTimer, IID_IGTimer, "Failing timer", "1.0", nullptr},
};

} // namespace

bool WCEntryPoint(GComponent *, void *, GCore *) {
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
    return GAddonServer(kClasses).Register(path);
}

bool WCUnregisterServer() {
    return GAddonServer(kClasses).Unregister();
}
