//===- platform/os/Application.h - The application loop ---------------*- C++ -*-===//
// A message loop on the thread that calls Run. Messages are bare codes handled in the order
// posted. While Run runs, SIGINT, SIGTERM and SIGHUP do not end the process: each becomes a
// SignalReceived call on the loop's thread (the handler only marks and wakes), and the
// previous handlers come back when Run returns.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <memory>

#include "platform/os/Status.h"

namespace os {

inline constexpr uint32_t B_QUIT_REQUESTED = 0x51554954; // "QUIT"

class BApplication {
public:
    // Sets be_app to this object.
    explicit BApplication(const char *signature);
    BApplication(const BApplication &) = delete;
    BApplication &operator=(const BApplication &) = delete;
    // Clears be_app if it names this object. Messages still queued are dropped.
    virtual ~BApplication();

    // Asked on the loop's thread for each B_QUIT_REQUESTED; true ends Run.
    virtual bool QuitRequested();
    // Every other posted code, on the loop's thread.
    virtual void MessageReceived(uint32_t what);
    // A caught signal, on the loop's thread, once per burst of that signal. By default it
    // posts B_QUIT_REQUESTED, so QuitRequested decides.
    virtual void SignalReceived(int sig);

    // Handles messages and signals, sleeping while there are none, until a quit request is
    // accepted. kOk then; kNotAllowed if this or another application's loop is running;
    // kError if the loop could not be set up.
    status_t Run();

    // Queues a code for the loop; any thread, any time, also before Run. kOk, or kNoMemory
    // or kError when it could not be queued.
    status_t PostMessage(uint32_t what);

    const char *Signature() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl; // null when it could not be made: every call then fails
};

// The application object, set by its constructor and cleared by its destructor.
extern BApplication *be_app;

} // namespace os
