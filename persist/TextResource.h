//===- persist/TextResource.h - A text resource (declared, not yet used) -*- C++ -*-===//
#pragma once

#include "kiv/persist/ResourceBuffer.h"

class TextResource : public ResourceBuffer {};
