//===- components/ScreenMode.h - One mode a screen offers -------*- C++ -*-===//
// Built by the screen component and read by the host: the field order is shared.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "kiv/platform/GString.h"
#include "kiv/platform/KivApi.h"

class KIV_API ScreenMode {
public:
    ScreenMode()
        : modeFlag(0), deviceId(0), monitorId(0), width(0), height(0), zDepth(0), colorDepth(0),
          accumDepth(0), stencilDepth(0) {}
    ScreenMode(const ScreenMode &o)
        : modeFlag(o.modeFlag), deviceId(o.deviceId), monitorId(o.monitorId), name(o.name),
          width(o.width), height(o.height), zDepth(o.zDepth), colorDepth(o.colorDepth),
          accumDepth(o.accumDepth), stencilDepth(o.stencilDepth) {}
    ScreenMode &operator=(const ScreenMode &o) {
        if (this != &o) {
            modeFlag = o.modeFlag;
            deviceId = o.deviceId;
            monitorId = o.monitorId;
            name = o.name;
            width = o.width;
            height = o.height;
            zDepth = o.zDepth;
            colorDepth = o.colorDepth;
            accumDepth = o.accumDepth;
            stencilDepth = o.stencilDepth;
        }
        return *this;
    }
    ~ScreenMode() {}

    uint8_t modeFlag; // the component's own; the host copies it and never reads it
    int32_t deviceId;
    int32_t monitorId;
    GString name;
    int32_t width;
    int32_t height;
    int32_t zDepth;
    int32_t colorDepth;
    int32_t accumDepth;
    int32_t stencilDepth;
};
