//===- addons/term/KeyWake.h - A frame's sleep that ends when a key is stored -*- C++ -*-===//
// The terminal's keys are stored into the hub from the reader's thread, while the driver may
// be asleep in the screen's frame sleep; the next turn delivers the key, so the sleep ends as
// soon as one is stored and the key acts without waiting out the frame.
//===----------------------------------------------------------------------===//
#pragma once

#include <chrono>
#include <cstdint>

namespace KeyWake {

// Called after a key is stored.
void Notify();
// Sleeps until the deadline, or until a key is stored past the count seen; the count then.
uint64_t SleepUntil(std::chrono::steady_clock::time_point deadline, uint64_t seen);

} // namespace KeyWake
