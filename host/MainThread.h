//===- host/MainThread.h - The core-system thread ---------------*- C++ -*-===//
#pragma once

// Runs the driver at the lowest priority, then allows the application to quit and asks it
// to. Gives 1 when the driver ended normally, 0 when a component failed to load.
long MainThread(void *unused);
