//===- platform/os/Semaphore.h - Count semaphores ----------------------*- C++ -*-===//
// What each semaphore call promises. Built on a mutex and a condition variable, so the
// thread checkers see every hand-over. The engine uses count-1 semaphores as locks.
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/os/Status.h"

namespace os {

// A semaphore holding count (zero or more): a positive id, kBadValue or kNoMemory.
// The name is kept for diagnostics only; a null name is an empty one.
sem_id create_sem(int32_t count, const char *name);

// Waits without a time limit until the count is positive, then takes one. kBadSemId for an
// unknown id, also for a waiter whose semaphore is deleted under it.
status_t acquire_sem(sem_id sem);

// Gives one back and wakes one waiter. kBadValue if the count would overflow.
status_t release_sem(sem_id sem);

// A semaphore as found by its id, for a caller that acquires and releases it often: the calls
// given it answer as the calls given the id do, without looking the id up. Null for an id
// never made. It stays valid for the life of the process; after delete_sem its calls answer
// kBadSemId.
struct sem_record;
sem_record *find_sem(sem_id sem);
status_t acquire_sem(sem_record *sem);
status_t release_sem(sem_record *sem);

// Forgets the semaphore; threads waiting on it return kBadSemId.
status_t delete_sem(sem_id sem);

// Stores the current count (for checks and tests; it may change at once).
status_t get_sem_count(sem_id sem, int32_t *count);

} // namespace os
