//===- platform/os/Thread.h - Threads that start suspended ------------*- C++ -*-===//
// What each thread call promises. A POSIX thread cannot be stopped from outside, so ending
// one is cooperative: kill_thread marks it and wakes it, and the thread leaves at its next
// suspension point, where suspend_thread answers kKilled. Every spawned thread is ended by
// kill_thread (its own, too) or wait_for_thread; until then its record stays, even after it
// has returned.
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/os/Status.h"

namespace os {

// Entry of a spawned thread; its result is the exit value wait_for_thread reports.
// It must not throw.
using thread_func = long (*)(void *data);

inline constexpr int32_t kLowestPriority = 0;
inline constexpr int32_t kNormalPriority = 10;
inline constexpr int32_t kHighestPriority = 120;

// Creates a thread that waits, suspended, until its first resume_thread, then runs
// func(data). Gives a positive id, or kBadValue (no func, priority out of range) or
// kNoMemory. A null name is an empty one.
thread_id spawn_thread(thread_func func, const char *name, int32_t priority, void *data);

// Wakes the thread, or starts it the first time. A resume that finds the thread running is
// remembered: its next suspend_thread returns at once (resumes do not add up beyond one).
// kBadThreadId once the thread was killed or has returned.
status_t resume_thread(thread_id thread);

// The calling thread sleeps until it is resumed (kOk) or killed (kKilled, at once and on every
// later call: return from the entry function). Only a thread's own id may be given;
// another's gives kNotAllowed.
status_t suspend_thread(thread_id thread);

// Asks the thread to end and wakes it, then waits until it has returned from its entry (it
// leaves at its next suspension point; a thread never resumed does not run at all) and frees
// it. Killing oneself only marks: the thread keeps running until it returns, then frees
// itself. Gives kOk, kBadThreadId, or kNotAllowed for a thread not spawned here.
// Semaphore waits are not suspension points: a killed thread still gets its lock.
status_t kill_thread(thread_id thread);

// Waits until the thread has returned from its entry, without asking it to, and frees it;
// stores the entry's result when exitValue is not null. A thread never resumed is not started
// by this. kNotAllowed for oneself or a thread not spawned here.
status_t wait_for_thread(thread_id thread, long *exitValue);

// Stores a priority (kLowestPriority to kHighestPriority) and gives the previous one, or a
// negative code. On Linux a priority below normal makes the thread nicer than the process
// started (priority 0: five steps); normal and above ask for the starting value back, which
// Linux may refuse. A refusal is never an error.
int32_t set_thread_priority(thread_id thread, int32_t priority);

// The stored priority, or a negative code.
int32_t get_thread_priority(thread_id thread);

// With a null name, the calling thread's id; threads not spawned here (the main thread too)
// get one on first asking. With a name, the lowest id of a live thread of that name, or
// kNotFound.
thread_id find_thread(const char *name);

} // namespace os
