//===- bench/persist/HeapCount.h - Live heap blocks made between Start and Stop -*- C++ -*-===//
// The bench program replaces malloc and friends with counting wrappers around the C library's
// own; counting costs one test of a flag while it is off.
//===----------------------------------------------------------------------===//
#pragma once

namespace HeapCount {

// Blocks and usable bytes made less those freed since the last Start.
extern long blocks;
extern long bytes;

void Start();
void Stop();

} // namespace HeapCount
