//===- persist/GFlaw.h - The first damage found in stored bytes -*- C++ -*-===//
// Checks of flat maps and repository files report what they found here, so a tool can name
// the check that failed and the byte where it failed. A load that ran out of memory or could
// not read its file says so with one of the two resource reasons below; those are no damage.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/KivApi.h"

// Reasons that are not damage: the bytes could not be had. Their offset holds the byte count.
// Compared by address, so every image shares the core's one copy (KIV_API).
KIV_API inline constexpr char kFlawNoMemory[] = "not enough memory to load";
KIV_API inline constexpr char kFlawReadFailed[] = "could not be read";
// The file could not be opened for a reason of the system's (an I/O error, no descriptors or
// memory left, no permission); its offset holds that errno value, never a byte count.
KIV_API inline constexpr char kFlawNoFile[] = "no such file";
KIV_API inline constexpr char kFlawOpenFailed[] = "cannot be opened";
// Every byte was read and checked, but the system failed the file's close (an I/O error); its
// offset holds that errno value. Not damage either: try again.
KIV_API inline constexpr char kFlawCloseFailed[] = "could not be closed";
// Something other than a regular file is at the name (a folder, a pipe, a device).
KIV_API inline constexpr char kFlawNotRegular[] = "not a regular file";

struct KIV_API GFlaw {
    const char *reason = nullptr; // fixed English text; null while nothing is wrong
    // From the start of the checked bytes (the file, for a repository); for the two resource
    // reasons, the number of bytes that could not be loaded; for kFlawOpenFailed and
    // kFlawCloseFailed, the errno.
    unsigned long offset = 0;

    bool Found() const { return reason != nullptr; }
    // The bytes may be sound: memory or the file failed us. Told by the reason's address.
    bool IsResource() const {
        return reason == kFlawNoMemory || reason == kFlawReadFailed || reason == kFlawCloseFailed;
    }
    // The file was never read: it is missing, not a file, or the system would not open it.
    bool IsUnopened() const {
        return reason == kFlawOpenFailed || reason == kFlawNotRegular || reason == kFlawNoFile;
    }
    // The system's error number behind kFlawOpenFailed or kFlawCloseFailed; 0 for every other
    // reason.
    int SystemError() const {
        return reason == kFlawOpenFailed || reason == kFlawCloseFailed ? int(offset) : 0;
    }
};
