//===- core/AddonExports.h - The functions every add-on image exports -*- C++ -*-===//
// Declared with C linkage and default visibility, so an add-on defines them under their plain
// names and they stay visible in an image built with hidden symbols.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/core/GId.h"

class GComponent;
class GCore;

#define KIV_ADDON_EXPORT __attribute__((visibility("default")))

extern "C" {
// Called once, when the image is first loaded. component is valid only during the call; core
// stays valid until the end of the process. reserved is always 0.
KIV_ADDON_EXPORT bool WCEntryPoint(GComponent *component, void *reserved, GCore *core);
// Stores a GFactory for clsid carrying one reference for the caller; iid is GId_IClassGFactory.
KIV_ADDON_EXPORT bool WCGetClassObject(const GId &clsid, const GId &iid, void **factory);
// Registers the image's classes; path is the image path the caller gave.
KIV_ADDON_EXPORT bool WCRegisterServer(unsigned char *path);
KIV_ADDON_EXPORT bool WCUnregisterServer();
}

// Pointer types the core uses to call them.
using WCEntryPointFunc = bool (*)(GComponent *, void *, GCore *);
using WCGetClassObjectFunc = bool (*)(const GId &, const GId &, void **);
using WCRegisterServerFunc = bool (*)(unsigned char *);
using WCUnregisterServerFunc = bool (*)();
