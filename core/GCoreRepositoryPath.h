//===- core/GCoreRepositoryPath.h - A repository and the path it is active under -*- C++ -*-===//
#pragma once

#include "kiv/platform/GString.h"
#include "kiv/platform/KivApi.h"

class GRepository;

struct KIV_API GCoreRepositoryPath {
    GString path;                      // "/" for the root
    GRepository *repository = nullptr; // not destroyed with the record
};
