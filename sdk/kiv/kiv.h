//===- kiv/kiv.h - Everything an add-on needs from the engine core -*- C++ -*-===//
// Include this one header, link Kiv::core (or `pkg-config --libs kiv`), and define the four
// exports declared in core/AddonExports.h.
//===----------------------------------------------------------------------===//
#pragma once

#include "core/AddonExports.h"
#include "core/GBaseInterface.h"
#include "core/GComponent.h"
#include "core/GCore.h"
#include "core/GFactory.h"
#include "core/GId.h"
#include "core/GInterface.h"
#include "gtl/GrowableArray.h"
#include "gtl/List.h"
#include "persist/GArrayAttrib.h"
#include "persist/GDataMap.h"
#include "persist/GDataMapAttrib.h"
#include "persist/GDoubleAttrib.h"
#include "persist/GFloatAttrib.h"
#include "persist/GIdAttrib.h"
#include "persist/GIntAttrib.h"
#include "persist/GRepositoryEntry.h"
#include "persist/GStringAttrib.h"
#include "persist/GUIntAttrib.h"
#include "persist/GVoidAttrib.h"
#include "persist/reGComponent.h"
#include "platform/GError.h"
#include "platform/GMemory.h"
#include "platform/GString.h"
