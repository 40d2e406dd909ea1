//===- core/ComponentImages.h - Every add-on image loaded so far -*- C++ -*-===//
// Entry i of both lists belongs to the same image, in load order; nothing removes an entry.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "kiv/core/GComponent.h"
#include "kiv/gtl/List.h"
#include "kiv/platform/GString.h"
#include "kiv/platform/KivApi.h"

// The host and the tests read them.
extern KIV_INTERNAL Gtl::List<long> GComponentList;
extern KIV_INTERNAL Gtl::List<GString> GComponentNamesList;

// FreeComponents (core/GComponent.h) unloads every listed image, in load order.

// Moves on each time FreeComponents starts: an address found in an image before is no longer
// to be called.
uint32_t ImagesGeneration();
// Moves the generation on when a listed image was replaced.
KIV_INTERNAL void MoveImagesGeneration();
