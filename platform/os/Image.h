//===- platform/os/Image.h - Add-on images ------------------------------*- C++ -*-===//
// What each image call promises. Failures write the loader's reason to standard error as
// "Failed <doing> <what>: <reason>"; standard output is never touched here.
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/os/Status.h"

namespace os {

// Loads a shared-code file with every reference bound now and its symbols kept to itself.
// A path without a slash names a file in the working directory, not one on the library
// search path. Gives a positive id, a fresh one per call even for the same path; or
// kBadValue (no path), kNotFound (no such file) or kBadImage (the loader refused it).
image_id load_add_on(const char *path);

// Finds a code symbol defined in the image itself (not in a library it pulls in) by its exact
// name and stores its address. kNotFound when there is none (a data symbol of that name does
// not count); kBadImageId for an unknown image; kBadValue for a null name or address.
// *address is left alone on failure.
status_t get_image_symbol(image_id image, const char *name, void **address);

// Drops this load of the image; its code goes when the last load of the file is dropped.
// kBadImageId for an unknown (or already unloaded) id.
status_t unload_add_on(image_id image);

} // namespace os
