//===- host/InputReceiver.h - Turns keys into the driver's requests -*- C++ -*-===//
// Registered with gTransmitter by the driver; the hub's deliveries are handled on the
// receiver's own thread, which raises the request flags the driver carries out on its next
// turn. The flags are shared with the driver without a lock, so each is atomic; modeIndex is
// published by the release store of modeChangeRequested. The receiver also owns the screen's
// wrapper: building it loads the screen.
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "kiv/host/iScreen.h"
#include "kiv/messaging/GThreadedReceiver.h"

class ScreenMode;

class InputReceiver : public GThreadedReceiver {
public:
    InputReceiver();
    // Ends the thread before the screen goes: the handlers call the screen.
    ~InputReceiver() override;

    // Hands on to the thread only what ThreadListen acts on: a tick, which it ignores, wakes
    // no thread.
    long Listen(GTransmission &t) override;
    using GThreadedReceiver::Listen;
    long ThreadListen(GTransmission &t) override;

    // Codes 2 and 3 end the driver loop.
    long WorldTransmission(GTransmission &t);
    // Code 1 carries a key in "CHDN".
    long InputTransmission(GTransmission &t);

    // The driver's idle wait: true as soon as a request is raised after the one last seen
    // (quit, mode start, mode end, option change), false when the time ran out first.
    bool WaitForRequest(uint64_t &seen, std::chrono::microseconds limit);

    iScreen screen;
    std::atomic<bool> quitRequested;
    std::atomic<bool> screenActive; // written by the driver only
    std::atomic<bool> modeChangeRequested;
    std::atomic<bool> endModeRequested;
    std::atomic<bool> modeOption;
    std::atomic<bool> modeOptionChanged;
    std::atomic<uint32_t> modeIndex;
    // Held by the receiver's thread while it handles a key (which may call the screen), and by
    // a reload while it swaps the screen.
    std::mutex screenLock;

private:
    void ListModes();
    void RequestMode(int32_t key);
    // Element i of the screen's list as it is now, or null when the list has no such element.
    ScreenMode *ModeAt(unsigned long i);
    unsigned long ModeCount();
    void Raised();

    std::mutex raisedLock;
    std::condition_variable raisedChanged;
    uint64_t raisedCount; // guarded by raisedLock
};
