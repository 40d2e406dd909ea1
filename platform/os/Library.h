//===- platform/os/Library.h - Loaded libraries and their symbols ----*- C++ -*-===//
// What each library call promises; the add-ons are such libraries. Failures write the
// loader's reason to standard error as "Failed <doing> <what>: <reason>"; standard output is
// never touched here.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/os/Result.h"

namespace os {

// Loads a shared library with every reference bound now and its symbols kept to itself.
// A path without a slash names a file in the working directory, not one on the library
// search path. Gives a positive handle, a fresh one per call even for the same path; or
// kBadValue (no path), kNotFound (no such file) or kNotALibrary (the loader refused it).
LibraryHandle load_library(const char *path);

// Finds a code symbol defined in the library itself (not in one it pulls in) by its exact
// name and stores its address. kNotFound when there is none (a data symbol of that name does
// not count); kNoSuchLibrary for an unknown handle; kBadValue for a null name or address.
// *address is left alone on failure.
Result find_code_symbol(LibraryHandle library, const char *name, void **address);

// Drops this load of the library; its code goes when the last load of the file is dropped.
// kNoSuchLibrary for an unknown (or already unloaded) handle.
Result unload_library(LibraryHandle library);

// Whether the loader still has the library loaded from path mapped (after its last unload:
// thread-local storage or a thread of its own keeps it). Loads nothing.
bool library_still_loaded(const char *path);

} // namespace os
