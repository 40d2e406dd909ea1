//===- tests/support/MesaInTests.h - Mesa's software GL under the leak check -*- C++ -*-===//
// For a test program that draws with Mesa: include in one of its files only.
//===----------------------------------------------------------------------===//
#pragma once

#include <dlfcn.h>

// Mesa unloads its driver when the display closes; what the driver keeps would then count as
// lost at the leak check. Loaded once here, it stays. D-Bus (opened by SDL) keeps its
// connection data to the end. Mesa's software driver keeps some buffers of a drawable after
// the drawable is gone (its own allocations, none of ours).
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

inline const void *const kKeepMesaDriver = [] {
    if (void *loaded = dlopen("swrast_dri.so", RTLD_NOW | RTLD_NOLOAD))
        return loaded;
    for (const char *p :
         {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"})
        if (void *h = dlopen(p, RTLD_NOW | RTLD_LOCAL))
            return h;
    return static_cast<void *>(nullptr);
}();
