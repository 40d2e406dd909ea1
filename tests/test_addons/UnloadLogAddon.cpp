//===- tests/test_addons/UnloadLogAddon.cpp - An image that notes when it is unloaded ---===//
// The entry point alone, on purpose: the image tests need no more, and kivrep must refuse an
// image that lacks the others.
//===----------------------------------------------------------------------===//
#include <cstdio>
#include <cstdlib>

#include <kiv/kiv.h>

bool WCEntryPoint(GComponent *, void *, GCore *) {
    return true;
}

__attribute__((destructor)) static void NoteUnload() {
    if (const char *log = std::getenv("KIV_TEST_UNLOAD_LOG")) {
        if (std::FILE *f = std::fopen(log, "a")) {
            std::fputs(KIV_TEST_UNLOAD_NAME "\n", f);
            std::fclose(f);
        }
    }
}
