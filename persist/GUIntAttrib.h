//===- persist/GUIntAttrib.h - An unsigned 32-bit integer attribute -*- C++ -*-===//
#pragma once

#include <cstdint>

#include "kiv/persist/GValueAttrib.h"
#include "kiv/platform/KivApi.h"

class KIV_API GUIntAttrib : public GValueAttrib<GUIntAttrib, uint32_t, AttribTag("UINT")> {
public:
    bool operator<<(GString &text) override;
    bool operator>>(GString &text) override;
};
