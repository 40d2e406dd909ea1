//===- platform/os/EventLoop.h - The process's event loop ------------*- C++ -*-===//
// A loop on the thread that calls Run, handling bare codes in the order posted. While Run runs,
// SIGINT, SIGTERM and SIGHUP do not end the process: each becomes a SignalReceived call on the
// loop's thread (the handler only marks and wakes), and the previous handlers come back when
// Run returns.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <memory>

#include "kiv/platform/os/Result.h"

namespace os {

// The code that asks the loop to end; QuitRequested decides.
inline constexpr uint32_t kQuitMessage = 0x51554954; // "QUIT"

class EventLoop {
public:
    // Makes this the current loop.
    EventLoop();
    EventLoop(const EventLoop &) = delete;
    EventLoop &operator=(const EventLoop &) = delete;
    // Stops being the current loop. Codes still queued are dropped.
    virtual ~EventLoop();

    // The loop object that exists now (the last one made), or null.
    static EventLoop *Current();

    // Asked on the loop's thread for each kQuitMessage; true ends Run.
    virtual bool QuitRequested();
    // Every other posted code, on the loop's thread.
    virtual void OnMessage(uint32_t what);
    // A caught signal, on the loop's thread, once per burst of that signal. By default it
    // posts kQuitMessage, so QuitRequested decides.
    virtual void SignalReceived(int sig);

    // Handles codes and signals, sleeping while there are none, until a quit is accepted. kOk
    // then; kNotAllowed if this or another loop is running; kError if it could not be set up.
    Result Run();

    // Queues a code for the loop; any thread, any time, also before Run. kOk, or kNoMemory
    // or kError when it could not be queued.
    Result Post(uint32_t what);

private:
    struct Impl;
    std::unique_ptr<Impl> impl; // null when it could not be made: every call then fails
};

} // namespace os
