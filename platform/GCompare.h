//===- platform/GCompare.h - Comparison descriptor for strings -*- C++ -*-===//
// Passed by value; no comparison of the engine looks into it yet.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/KivApi.h"

struct KIV_API GCompare {
    unsigned long kind;
    unsigned long flags;
};
