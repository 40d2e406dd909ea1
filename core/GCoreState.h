//===- core/GCoreState.h - What a core keeps, private to the core -*- C++ -*-===//
// Behind GCore's one pointer, so its layout is free to change.
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GCore.h"
#include "core/GCoreRepositoryPath.h"
#include "core/GStartupInfo.h"
#include "gtl/List.h"
#include "platform/GString.h"

class GRepository;

struct GCore::State {
    GRepository *currentRepository = nullptr;
    GString cwd{""};
    Gtl::List<GCoreRepositoryPath *> *activeRepositories = nullptr;
    bool rootLoaded = false;
    GStartupInfo startupInfo{};
};
