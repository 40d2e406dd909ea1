//===- platform/os/Thread.h - Threads that start suspended ------------*- C++ -*-===//
// What each thread call promises. A POSIX thread cannot be stopped from outside, so ending
// one is cooperative: end_thread marks it and wakes it, and the thread leaves at its next
// suspension point, where sleep_until_woken answers kEndRequested. Every thread made here is
// ended by end_thread (its own, too) or join_thread; until then its record stays, even after
// it has returned.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/os/Result.h"

namespace os {

// Entry of a thread made here; its result is the exit value join_thread reports.
// It must not throw.
using ThreadEntry = long (*)(void *data);

inline constexpr int32_t kLowestPriority = 0;
inline constexpr int32_t kNormalPriority = 10;
inline constexpr int32_t kHighestPriority = 120;

// Makes a thread that sleeps until its first wake_thread, then runs entry(data). Gives its
// positive handle, or kBadValue (no entry, priority out of range) or kNoMemory. A null name
// is an empty one.
ThreadHandle create_suspended_thread(ThreadEntry entry, const char *name, int32_t priority,
                                     void *data);

// Wakes the thread, or starts it the first time. A wake that finds the thread running is
// remembered: its next sleep_until_woken returns at once (wakes do not add up beyond one).
// kNoSuchThread once the thread was asked to end or has returned.
Result wake_thread(ThreadHandle thread);

// The calling thread sleeps until it is woken (kOk) or asked to end (kEndRequested, at once and
// on every later call: return from the entry function). Only a thread's own handle may be
// given; another's gives kNotAllowed.
Result sleep_until_woken(ThreadHandle self);

// Asks the thread to end and wakes it, then waits until it has returned from its entry (it
// leaves at its next suspension point; a thread never woken does not run at all) and frees
// it. Ending oneself only marks: the thread keeps running until it returns, then frees
// itself. Gives kOk, kNoSuchThread, or kNotAllowed for a thread not made here.
// Semaphore waits are not suspension points: a thread asked to end still gets its lock.
Result end_thread(ThreadHandle thread);

// Waits until the thread has returned from its entry, without asking it to, and frees it;
// stores the entry's result when exitValue is not null. A thread never woken is not started
// by this. kNotAllowed for oneself or a thread not made here.
Result join_thread(ThreadHandle thread, long *exitValue);

// Stores a priority (kLowestPriority to kHighestPriority) and gives the previous one, or a
// negative code. On Linux a priority below normal makes the thread nicer than the process
// started (priority 0: five steps); normal and above ask for the starting value back, which
// Linux may refuse. A refusal is never an error.
int32_t change_thread_priority(ThreadHandle thread, int32_t priority);

// The stored priority, or a negative code.
int32_t thread_priority(ThreadHandle thread);

// The calling thread's handle; threads not made here (the main thread too) get one the first
// time they ask, kNoMemory when none could be made.
ThreadHandle current_thread();

// The lowest handle of a live thread of that name; kNotFound, or kBadValue for a null name.
ThreadHandle thread_named(const char *name);

} // namespace os
