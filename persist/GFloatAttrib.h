//===- persist/GFloatAttrib.h - A 32-bit IEEE-754 number attribute -*- C++ -*-===//
#pragma once

#include <cstdint>

#include "kiv/persist/GValueAttrib.h"
#include "kiv/platform/KivApi.h"

class KIV_API GFloatAttrib : public GValueAttrib<GFloatAttrib, float, AttribTag("FLOT")> {
public:
    bool operator<<(GString &text) override;
    bool operator>>(GString &text) override;
};
