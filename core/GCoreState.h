//===- core/GCoreState.h - What a core keeps, private to the core -*- C++ -*-===//
// Behind GCore's one pointer, so its layout is free to change.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/core/GCore.h"
#include "kiv/core/GCoreRepositoryPath.h"
#include "kiv/core/GStartupInfo.h"
#include "kiv/gtl/List.h"
#include "kiv/platform/GString.h"

class GRepository;

struct GCore::State {
    GRepository *currentRepository = nullptr;
    GString cwd{""};
    Gtl::List<GCoreRepositoryPath *> *activeRepositories = nullptr;
    bool rootLoaded = false;
    GStartupInfo startupInfo{};
};
