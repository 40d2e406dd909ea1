//===- core/GCoreRepositoryPath.h - A repository and the path it is active under -*- C++ -*-===//
#pragma once

#include "platform/GString.h"

class GRepository;

struct GCoreRepositoryPath {
    GString path;                      // "/" for the root
    GRepository *repository = nullptr; // not destroyed with the record
};
