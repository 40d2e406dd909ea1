//===- bench/host/HostBenchControl.h - How the driver benchmarks steer their components -*- C++ -*-===//
// The screen, input and timer of one bench image share these counters; the benchmark finds
// the functions in the loaded image by name.
//===----------------------------------------------------------------------===//
#pragma once

extern "C" {
// The next run: the screen asks for the quit at frame `turns` (0: never), SwapBuffers holds
// each frame to `frameMicros` (0: returns at once), the input plays `keys` digit keys, each
// `gapFrames` frames after the last mode start, and with `idle` set ends the mode first.
void KivBenchPlan(long turns, long frameMicros, long keys, long gapFrames, bool idle);
// Frames drawn and the seconds from the first frame to the frame that asked for the quit.
void KivBenchFrames(long *frames, double *seconds);
// With millis >= 0, the next run's first key first measures the process's share of a core
// over millis while the mode runs and, when the plan is idle, over millis after the mode has
// ended (0: no measuring); the shares of the last run so measured, or -1.
void KivBenchShares(long millis, double *running, double *idle);
// Per key: the turns and microseconds from its Store to the InitMode of its mode; the count.
long KivBenchLatencies(long *turns, double *micros, long max);
}

using KivBenchPlanFunc = void (*)(long, long, long, long, bool);
using KivBenchFramesFunc = void (*)(long *, double *);
using KivBenchLatenciesFunc = long (*)(long *, double *, long);
using KivBenchSharesFunc = void (*)(long, double *, double *);
