//===- host/KivMain.h - The driver ------------------------------*- C++ -*-===//
#pragma once

// Loads the screen, input and timer, then runs the render loop until the input receiver
// raises its quit flag. false when a component failed to load. Runs on the core-system
// thread.
bool KivMain();
