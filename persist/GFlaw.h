//===- persist/GFlaw.h - The first damage found in stored bytes -*- C++ -*-===//
// Checks of flat maps and repository files report what they found here, so a tool can name
// the check that failed and the byte where it failed.
//===----------------------------------------------------------------------===//
#pragma once

// Reasons that are not damage: the bytes could not be had. Their offset holds the byte count.
inline constexpr char kFlawNoMemory[] = "not enough memory to load";
inline constexpr char kFlawReadFailed[] = "could not be read";

struct GFlaw {
    const char *reason = nullptr; // fixed English text; null while nothing is wrong
    unsigned long offset = 0; // from the start of the checked bytes (the file, for a repository)

    bool Found() const { return reason != nullptr; }
    // A failure of memory or of reading, not of the bytes themselves.
    bool IsResource() const { return reason == kFlawNoMemory || reason == kFlawReadFailed; }
};
