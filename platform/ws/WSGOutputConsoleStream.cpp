//===- platform/ws/WSGOutputConsoleStream.cpp - Console output ---------------===//
#include "kiv/platform/ws/WSGOutputConsoleStream.h"

#include <cstdio>

GStreamBase &WSGOutputConsoleStream::operator<<(const unsigned char *text) {
    // Each insertion reaches standard output whole and at once, in a pipe too: readers of our
    // diagnostics (tests, scripts) must see a line the moment it is written.
    flockfile(stdout);
    fputs_unlocked(reinterpret_cast<const char *>(text), stdout);
    fflush_unlocked(stdout);
    funlockfile(stdout);
    return *this;
}
