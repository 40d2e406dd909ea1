//===- persist/GIntAttrib.h - A signed 32-bit integer attribute -*- C++ -*-===//
#pragma once

#include <cstdint>

#include "kiv/persist/GValueAttrib.h"
#include "kiv/platform/KivApi.h"

class KIV_API GIntAttrib : public GValueAttrib<GIntAttrib, int32_t, AttribTag("INT ")> {
public:
    bool operator<<(GString &text) override;
    bool operator>>(GString &text) override;
};
