//===- core/GStartupInfo.h - What the process was started with -*- C++ -*-===//
#pragma once

#include <cstdint>

#include "kiv/platform/KivApi.h"

struct KIV_API GStartupInfo {
    uint32_t argc = 0;
    unsigned char **argv = nullptr; // borrowed from main
    bool rootLoadedAtStart = false;
};
