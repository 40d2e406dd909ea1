//===- persist/GDoubleAttrib.h - A 64-bit IEEE-754 number attribute -*- C++ -*-===//
#pragma once

#include <cstdint>

#include "kiv/persist/GValueAttrib.h"
#include "kiv/platform/KivApi.h"

class KIV_API GDoubleAttrib : public GValueAttrib<GDoubleAttrib, double, AttribTag("DOUB")> {
public:
    bool operator<<(GString &text) override;
    bool operator>>(GString &text) override;
};
