//===- core/AddonExports.h - The functions every add-on image exports -*- C++ -*-===//
// Declared with C linkage so an add-on defines them under their plain names.
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GId.h"

class GComponent;
class GCore;

extern "C" {
// Called once, when the image is first loaded. component is valid only during the call; core
// stays valid until the end of the process. reserved is always 0.
bool WCEntryPoint(GComponent *component, void *reserved, GCore *core);
// Stores a GFactory for clsid carrying one reference for the caller; iid is GId_IClassGFactory.
bool WCGetClassObject(const GId &clsid, const GId &iid, void **factory);
// Registers the image's classes; path is the image path the caller gave.
bool WCRegisterServer(unsigned char *path);
bool WCUnregisterServer();
}

// Pointer types the core uses to call them.
using WCEntryPointFunc = bool (*)(GComponent *, void *, GCore *);
using WCGetClassObjectFunc = bool (*)(const GId &, const GId &, void **);
using WCRegisterServerFunc = bool (*)(unsigned char *);
using WCUnregisterServerFunc = bool (*)();
