//===- core/GCoreSystem.h - The one core of a process ----------*- C++ -*-===//
#pragma once

#include "core/GCore.h"

class GCoreSystem : public GCore {
public:
    GCoreSystem(unsigned long argc, unsigned char **argv);
    ~GCoreSystem() override;
};
