//===- persist/BitmapResource.h - A bitmap resource (declared, not yet used) -*- C++ -*-===//
#pragma once

#include "kiv/persist/ResourceBuffer.h"

class BitmapResource : public ResourceBuffer {};
