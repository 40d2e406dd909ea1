//===- tests/test_addons/FailingTimerAddon.cpp - A timer image that ends the process at load --===//
// Registers the timer class like a real timer; asked for the class, it crashes (or, with
// KIV_TEST_EXIT_AT_LOAD, calls exit; or _exit; or overflows a thread of its own), so the host dies
// after the input has set up the terminal. Only that export is written by hand, since it must fail;
// registration is the kit's.
//===----------------------------------------------------------------------===//
#include <cstdlib>
#include <pthread.h>
#include <unistd.h>

#include <kiv/kiv.h>

namespace {

#if defined(KIV_TEST_OVERFLOW_AT_LOAD) || defined(KIV_TEST_THREAD_OVERFLOW_AT_LOAD)
// Deeper and deeper until the thread's stack is gone: a real overflow, on the driver's thread.
__attribute__((noinline, no_sanitize("address", "undefined"))) int Deeper(volatile char *up,
                                                                          long depth) {
    volatile char here[4096];
    here[0] = up ? up[0] : 0;
    if (depth > (1l << 40)) // never: no stack holds that many frames
        return here[0];
    return Deeper(here, depth + 1) + here[1];
}
#endif

#ifdef KIV_TEST_THREAD_OVERFLOW_AT_LOAD
// A thread of the image's own, with no signal stack: no handler can run when it overflows.
void *Overflow(void *) {
    Deeper(nullptr, 0);
    return nullptr;
}
#endif

#if !defined(KIV_TEST_EXIT_AT_LOAD) && !defined(KIV_TEST_OVERFLOW_AT_LOAD) &&                      \
    !defined(KIV_TEST_QUICK_EXIT_AT_LOAD) && !defined(KIV_TEST_UNDERSCORE_EXIT_AT_LOAD) &&         \
    !defined(KIV_TEST_THREAD_OVERFLOW_AT_LOAD)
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
#if defined(KIV_TEST_EXIT_AT_LOAD)
    std::exit(3);
#elif defined(KIV_TEST_QUICK_EXIT_AT_LOAD)
    std::quick_exit(4);
#elif defined(KIV_TEST_UNDERSCORE_EXIT_AT_LOAD)
    _exit(5);
#elif defined(KIV_TEST_OVERFLOW_AT_LOAD)
    return Deeper(nullptr, 0) != 0;
#elif defined(KIV_TEST_THREAD_OVERFLOW_AT_LOAD)
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 1 << 18) != 0 ||
        pthread_create(&thread, &attr, Overflow, nullptr) != 0)
        std::abort();              // the test could not be set up: say so loudly
    pthread_join(thread, nullptr); // never returns: the process dies on the other thread
    return false;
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
