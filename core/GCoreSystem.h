//===- core/GCoreSystem.h - The one core of a process ----------*- C++ -*-===//
#pragma once

#include "kiv/core/GCore.h"
#include "kiv/platform/KivApi.h"

class KIV_API GCoreSystem : public GCore {
public:
    GCoreSystem(unsigned long argc, unsigned char **argv);
    // With the file root as its root repository, for tools that keep another repository.
    GCoreSystem(unsigned long argc, unsigned char **argv, GString root);
    ~GCoreSystem() override;
};
