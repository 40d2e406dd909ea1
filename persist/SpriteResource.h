//===- persist/SpriteResource.h - A sprite resource (declared, not yet used) -*- C++ -*-===//
#pragma once

#include "kiv/persist/ResourceBuffer.h"

class SpriteResource : public ResourceBuffer {};
