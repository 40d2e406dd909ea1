//===- tests/support/ProcessorTime.h - Processor time a child has used -*- C++ -*-===//
#pragma once

#include <sys/types.h>
#include <time.h>

// Seconds of processor time all of pid's threads have used so far, or -1. The process clock
// counts in nanoseconds; /proc's ticks of 10 ms would make one late tick look like a fault
// in a window of a few seconds.
inline double ProcessorSeconds(pid_t pid) {
    clockid_t clock;
    timespec now{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &now) != 0)
        return -1;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
