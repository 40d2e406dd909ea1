//===- persist/LoadFailure.h - Why a repository file did not load, in words -*- C++ -*-===//
// The one wording of a failed load, shared by the host's start failure and the repository
// tool: damage with its byte, a want of memory, a read or an open that the system failed
// (with its reason), a missing file, something that is no file.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/KivApi.h"

#include <string>

#include "kiv/persist/GFlaw.h"

// What kind of failure a flaw is, for a tool's exit status.
enum class LoadFault {
    kDamaged,  // the bytes are wrong
    kMissing,  // nothing at the name
    kUnusable, // something at the name that cannot serve: no file, or no permission
    kResource, // memory, descriptors or the disk failed us: try again
};

KIV_API LoadFault LoadFaultOf(const GFlaw &flaw);

// "damaged at byte 12: ...", "not enough memory to load 40 bytes", "cannot be opened:
// Input/output error", "no such file" and so on; no line feed.
KIV_API std::string LoadFailureText(const GFlaw &flaw);
