//===- messaging/GThreadedReceiver.cpp - A receiver with a thread of its own -===//
// Listen appends the transmission's bytes to the pending log; the thread swaps the logs and
// rebuilds each transmission as it hands it to ThreadListen, so every map is made and freed
// on the receiver's thread, and once the logs have grown a hand-off allocates nothing.
//===----------------------------------------------------------------------===//
#include "messaging/GThreadedReceiver.h"

#include <utility>

#include "messaging/GSemaphoreHold.h"
#include "messaging/TransmissionLog.h"

GThreadedReceiver::GThreadedReceiver()
    : pending(std::make_unique<TransmissionLog>()), pendingLock(1ul),
      handling(std::make_unique<TransmissionLog>()), asleep(true), ending(false) {}

GThreadedReceiver::~GThreadedReceiver() {
    EndThread();
    pending.reset(); // what is still queued goes unhandled
    handling.reset();
}

void GThreadedReceiver::EndThread() {
    ending.store(true);
    GThread::EndThread();
}

long GThreadedReceiver::Listen(GTransmission &t) {
    bool wake;
    {
        GSemaphoreHold hold(pendingLock);
        pending->Append(t);
        // Only a thread that found the queue empty under this lock goes to sleep, so only it
        // needs the wake-up; one that comes before its Suspend is kept, never lost.
        wake = asleep;
        asleep = false;
    }
    if (wake)
        Resume(); // the first one starts the thread
    return 0;
}

long GThreadedReceiver::ThreadListen(GTransmission &) {
    return 0;
}

void GThreadedReceiver::Go() {
    while (!ending.load()) {
        // Take the whole queue, oldest first, and leave Listen an empty one.
        unsigned long n;
        {
            GSemaphoreHold hold(pendingLock);
            std::swap(pending, handling);
            n = handling->Count();
            if (n == 0)
                asleep = true;
        }
        if (n == 0) {
            if (!Suspend(0))
                return; // asked to end
            continue;
        }
        handling->Replay([this](GTransmission &t) {
            if (ending.load())
                return false;
            ThreadListen(t);
            return true;
        });
        handling->Clear();
    }
}
