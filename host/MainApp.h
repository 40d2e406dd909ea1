//===- host/MainApp.h - The application object of the host ----*- C++ -*-===//
// Keeps the process alive as an application while the driver runs on its own thread: quit
// requests are refused until the driver has ended and allowed them.
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kiv/platform/os/EventLoop.h"

class MainApp : public os::EventLoop {
public:
    // How long the first end signal waits for the driver before the process ends without it.
    static constexpr std::chrono::seconds kGrace{10};

    MainApp();
    ~MainApp() override;

    bool QuitRequested() override;
    // SIGINT, SIGTERM and SIGHUP end the driver the normal way, through the hub. A second
    // one, or the first once kGrace has passed, ends the process without the driver (stuck in
    // an add-on's call): the terminal is given back and the status is 128 + the signal.
    void SignalReceived(int sig) override;

    // Written by the core-system thread before it posts the quit request.
    std::atomic<bool> quitAllowed;

private:
    [[noreturn]] static void EndWithout(int sig);

    int firstSignal = 0;
    std::mutex lock;
    std::condition_variable over;
    bool ended = false;
    std::thread watchdog;
};
