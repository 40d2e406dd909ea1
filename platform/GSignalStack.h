//===- platform/GSignalStack.h - A stack for the calling thread's signal handlers -*- C++ -*-===//
// A thread that overflows its stack gets SIGSEGV with no room left to run a handler on, so the
// handler that gives the terminal back would die with it. Every thread the engine and its
// bundled add-ons start makes one of these first thing; it lasts as long as the thread's
// function. Includes nothing of ours, so the OS layer's threads use it too.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/KivApi.h"

class KIV_API GSignalStack {
public:
    // Gives the calling thread a signal stack unless it has one already (a sanitizer's, say).
    GSignalStack();
    // Takes it back, if it was ours.
    ~GSignalStack();
    GSignalStack(const GSignalStack &) = delete;
    GSignalStack &operator=(const GSignalStack &) = delete;

    bool Installed() const { return memory != nullptr; }

private:
    void *memory;
    unsigned long size;
};
