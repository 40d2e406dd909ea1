//===- persist/GFlaw.h - The first damage found in stored bytes -*- C++ -*-===//
// Checks of flat maps and repository files report what they found here, so a tool can name
// the check that failed and the byte where it failed. A load that ran out of memory or could
// not read its file says so with one of the two resource reasons below; those are no damage.
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/KivApi.h"

// Reasons that are not damage: the bytes could not be had. Their offset holds the byte count.
// Compared by address, so every image shares the core's one copy (KIV_API).
KIV_API inline constexpr char kFlawNoMemory[] = "not enough memory to load";
KIV_API inline constexpr char kFlawReadFailed[] = "could not be read";

struct KIV_API GFlaw {
    const char *reason = nullptr; // fixed English text; null while nothing is wrong
    // From the start of the checked bytes (the file, for a repository); for the two resource
    // reasons, the number of bytes that could not be loaded.
    unsigned long offset = 0;

    bool Found() const { return reason != nullptr; }
    // The bytes may be sound: memory or the file failed us. Told by the reason's address.
    bool IsResource() const { return reason == kFlawNoMemory || reason == kFlawReadFailed; }
};
