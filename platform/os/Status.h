//===- platform/os/Status.h - Ids and result codes of the OS layer ---*- C++ -*-===//
// Every call of the OS layer answers with an int: an id or kOk when it worked, one of the
// negative codes below when it did not. Ids are positive and never reused within a process.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

namespace os {

using status_t = int32_t;
using thread_id = int32_t;
using sem_id = int32_t;
using image_id = int32_t;

inline constexpr status_t kOk = 0;
inline constexpr status_t kError = -1;       // the system refused, for no reason listed here
inline constexpr status_t kBadValue = -2;    // an argument out of range (null, negative, ...)
inline constexpr status_t kNoMemory = -3;    // out of memory, or of threads or descriptors
inline constexpr status_t kNotAllowed = -4;  // the call cannot be made on this thread or object
inline constexpr status_t kBadThreadId = -5; // no such thread, or it has ended
inline constexpr status_t kBadSemId = -6;    // no such semaphore, or it was deleted
inline constexpr status_t kBadImageId = -7;  // no such loaded image
inline constexpr status_t kNotFound = -8;    // no such file, thread name or symbol
inline constexpr status_t kBadImage = -9;    // the file exists but the loader refused it
inline constexpr status_t kKilled = -10;     // from a suspension point: leave the thread now

// A short English text for a code, for diagnostics; never null.
const char *status_text(status_t status);

} // namespace os
