//===- platform/os/Result.h - The one result type of the OS layer ---*- C++ -*-===//
// Every call of the OS layer answers with a Result: kOk (or, for a call that makes something,
// the positive handle of what it made) when it worked, one of the negative codes below when it
// did not. Handles are positive and never reused within a process.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

namespace os {

using Result = int32_t;
using ThreadHandle = int32_t;    // a thread made here, or one that asked for its own
using SemaphoreHandle = int32_t; // a counting semaphore
using LibraryHandle = int32_t;   // one load of a shared library

inline constexpr Result kOk = 0;
inline constexpr Result kError = -1;           // the system refused, for no reason listed here
inline constexpr Result kBadValue = -2;        // an argument out of range (null, negative, ...)
inline constexpr Result kNoMemory = -3;        // out of memory, or of threads or descriptors
inline constexpr Result kNotAllowed = -4;      // the call cannot be made on this thread or object
inline constexpr Result kNoSuchThread = -5;    // no such thread, or it has ended
inline constexpr Result kNoSuchSemaphore = -6; // no such semaphore, or it was destroyed
inline constexpr Result kNoSuchLibrary = -7;   // no such loaded library
inline constexpr Result kNotFound = -8;        // no such file, thread name or symbol
inline constexpr Result kNotALibrary = -9;     // the file exists but the loader refused it
inline constexpr Result kEndRequested = -10;   // from a suspension point: leave the thread now

// A short English text for a result, for diagnostics; never null.
const char *result_text(Result result);

} // namespace os
