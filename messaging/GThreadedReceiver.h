//===- messaging/GThreadedReceiver.h - A receiver with a thread of its own -*- C++ -*-===//
// Listen only queues a copy and wakes the thread; the thread hands the queued transmissions
// to ThreadListen in the order they arrived, without holding any lock, so ThreadListen may
// store into the hub and may block. A derived class whose ThreadListen uses its own members
// calls EndThread first thing in its destructor: those members go before this base's
// destructor could end the thread.
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>

#include "kiv/gtl/GrowableArray.h"
#include "kiv/messaging/GReceiver.h"
#include "kiv/messaging/GThread.h"
#include "kiv/messaging/GTransmission.h"
#include "kiv/platform/KivApi.h"

class KIV_API GThreadedReceiver : public GReceiver, public GThread {
public:
    GThreadedReceiver();
    // Ends the thread, then drops whatever is still queued unhandled.
    ~GThreadedReceiver() override;

    long Listen(GTransmission &t) override;
    using GReceiver::Listen;
    // On the receiver's thread, once per queued transmission; the result is not used.
    virtual long ThreadListen(GTransmission &t);

    // The thread's body; returns once the receiver ends.
    void Go() override;

protected:
    // Asks the thread to end, wakes it and waits until it has: a ThreadListen under way is
    // finished, the transmissions after it are not handled. Later calls do nothing. Not for
    // the receiver's own thread.
    void EndThread();

private:
    // The queue and the thread's hand-off state (messaging/GThreadedReceiver.cpp): private, so
    // it may change without moving anything of a derived add-on class.
    struct Queue;
    std::unique_ptr<Queue> queue;
};
