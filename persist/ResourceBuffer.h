//===- persist/ResourceBuffer.h - Resource entries (declared, not yet used) -*- C++ -*-===//
// Only the names and the class tree are fixed; no operations and no objects exist yet.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/persist/GRepositoryEntry.h"

class ResourceBuffer : public GRepositoryEntry {};
