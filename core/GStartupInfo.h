//===- core/GStartupInfo.h - What the process was started with -*- C++ -*-===//
#pragma once

#include <cstdint>

struct GStartupInfo {
    uint32_t argc = 0;
    unsigned char **argv = nullptr; // borrowed from main
    bool rootLoadedAtStart = false;
};
