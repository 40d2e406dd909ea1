//===- core/ImageSwap.h - A new build of an image, loaded beside the old -*- C++ -*-===//
// For a reload: the new build is loaded from its own copy and asked for its classes while
// the old one still runs; only when all of that worked does it take the old one's place in
// the list of loaded images, under the name the repository gives.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <string>

#include "kiv/core/GBaseInterface.h"
#include "kiv/core/GId.h"
#include "kiv/platform/KivApi.h"

struct StagedImage {
    int32_t image = 0; // 0: none
    void *entry = nullptr;
    void *classObject = nullptr;
};

// Loads path: looked at before it is mapped, its exports found. false with one reason in why
// (the loader's words, the missing export).
KIV_INTERNAL bool StageImage(const char *path, StagedImage &staged, std::string &why);
// Calls the staged image's entry point, as its first load would.
KIV_INTERNAL void EnterStaged(const StagedImage &staged);
// Asks the staged image for an object of clsid answering iid, named what in why.
KIV_INTERNAL bool MakeFromStaged(const StagedImage &staged, const GId &clsid, const GId &iid,
                                 const char *what, GBaseInterface **out, std::string &why);
// Unloads a staged image that did not take a place.
KIV_INTERNAL void DropStaged(StagedImage &staged);
// Whether an image is listed under that name (loaded already).
KIV_INTERNAL bool ImageListed(const char *listed);
// Puts the staged image in the list under listed, in place of the image listed there (whose
// handle comes back) or at the end (0 comes back). No address found before is used again.
KIV_INTERNAL int32_t ListStaged(const char *listed, StagedImage &staged);
// Unloads a replaced image. true when the loader still keeps the file loadedFrom mapped
// (thread-local storage, a thread of the image still running).
KIV_INTERNAL bool UnloadReplaced(int32_t image, const char *loadedFrom);
