//===- tests/platform/os/image/TestImage.cpp - A tiny add-on for the loader -===//
// Plain C symbols and no library state of its own, so unloading the last load really drops
// the code.
//===----------------------------------------------------------------------===//
#include <cstring>

extern "C" {

int os_test_add(int a, int b) {
    return a + b;
}

// A data symbol: it must not pass for code.
int os_test_value = 42;

// Counts in the image's own storage, so a fresh copy of the image starts again from one.
static int calls = 0;
int os_test_count() {
    return ++calls;
}

// Makes the image depend on the C library, whose symbols a lookup must not hand out as ours.
unsigned long os_test_length(const char *text) {
    return std::strlen(text);
}
}
