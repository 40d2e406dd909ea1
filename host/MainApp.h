//===- host/MainApp.h - The application object of the host ----*- C++ -*-===//
// Keeps the process alive as an application while the driver runs on its own thread: quit
// requests are refused until the driver has ended and allowed them.
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>

#include "platform/os/EventLoop.h"

class MainApp : public os::EventLoop {
public:
    MainApp();

    bool QuitRequested() override;
    // SIGINT, SIGTERM and SIGHUP end the driver the normal way, through the hub.
    void SignalReceived(int sig) override;

    // Written by the core-system thread before it posts the quit request.
    std::atomic<bool> quitAllowed;
};
