//===- platform/os/Semaphore.h - Counting semaphores -------------------*- C++ -*-===//
// What each semaphore call promises. Built on a mutex and a condition variable, so the
// thread checkers see every hand-over. The engine uses count-1 semaphores as locks.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/os/Result.h"

namespace os {

// A semaphore holding count (zero or more): a positive handle, kBadValue or kNoMemory.
// The name is kept for diagnostics only; a null name is an empty one.
SemaphoreHandle create_semaphore(int32_t count, const char *name);

// Waits without a time limit until the count is positive, then takes one. kNoSuchSemaphore
// for an unknown handle, also for a waiter whose semaphore is destroyed under it.
Result take_semaphore(SemaphoreHandle sem);

// Gives one back and wakes one waiter. kBadValue if the count would overflow.
Result give_semaphore(SemaphoreHandle sem);

// A semaphore as found by its handle, for a caller that takes and gives it often: the calls
// given it answer as the calls given the handle do, without looking the handle up. Null for a
// handle never made. It stays valid for the life of the process; after destroy_semaphore its
// calls answer kNoSuchSemaphore.
struct SemaphoreRecord;
SemaphoreRecord *semaphore_record(SemaphoreHandle sem);
Result take_semaphore(SemaphoreRecord *sem);
Result give_semaphore(SemaphoreRecord *sem);

// Forgets the semaphore; threads waiting on it return kNoSuchSemaphore.
Result destroy_semaphore(SemaphoreHandle sem);

// Stores the current count (for checks and tests; it may change at once).
Result semaphore_count(SemaphoreHandle sem, int32_t *count);

} // namespace os
