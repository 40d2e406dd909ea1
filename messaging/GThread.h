//===- messaging/GThread.h - A thread that runs its owner's Go -*- C++ -*-===//
// The thread exists from construction but sleeps until the first Resume. Ending is
// cooperative: the thread leaves at its next Suspend, which then answers false. A class that
// overrides Go must end the thread (EndThread) in its own destructor, before its members go.
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>

#include "kiv/platform/KivApi.h"

class KIV_API GThread {
public:
    GThread();
    explicit GThread(unsigned char); // for the implementation class: makes no implementation
    GThread(const GThread &) = delete;
    GThread &operator=(const GThread &) = delete;

    virtual bool Suspend(long unused);
    virtual bool Resume();
    virtual void Go();
    virtual ~GThread();

protected:
    // Asks the thread to end, wakes it and waits until it has; later calls do nothing. The
    // thread's own Go must not call it.
    void EndThread();

    std::unique_ptr<GThread> impl;
};
