//===- messaging/GThreadedReceiver.cpp - A receiver with a thread of its own -===//
#include "messaging/GThreadedReceiver.h"

namespace {
// The array never runs element destructors; each map must go with its transmission.
void DestroyAll(Gtl::GrowableArray<GTransmission> &array) {
    for (unsigned long i = 0; i < array.NumMembers(); ++i)
        array[i].~GTransmission();
    array.Resize(0);
}
} // namespace

GThreadedReceiver::GThreadedReceiver()
    : pending(nullptr), pendingLock(1ul), handling(nullptr), asleep(true), ending(false) {
    pending = new Gtl::GrowableArray<GTransmission>;
    handling = new Gtl::GrowableArray<GTransmission>;
}

GThreadedReceiver::~GThreadedReceiver() {
    EndThread();
    DestroyAll(*pending);
    DestroyAll(*handling);
    delete pending;
    delete handling;
}

void GThreadedReceiver::EndThread() {
    ending.store(true);
    GThread::EndThread();
}

long GThreadedReceiver::Listen(GTransmission &t) {
    pendingLock.Acquire();
    unsigned long n = pending->NumMembers();
    pending->Resize(n + 1);
    (*pending)[n] = t;
    // Only a thread that found the queue empty under this lock goes to sleep, so only it
    // needs the wake-up; one that comes before its Suspend is kept, never lost.
    bool wake = asleep;
    asleep = false;
    pendingLock.Release();
    if (wake)
        Resume(); // the first one starts the thread
    return 0;
}

long GThreadedReceiver::ThreadListen(GTransmission &) { return 0; }

void GThreadedReceiver::Go() {
    while (!ending.load()) {
        // Take the whole queue, oldest first, and leave Listen an empty one.
        pendingLock.Acquire();
        Gtl::GrowableArray<GTransmission> *batch = pending;
        pending = handling;
        handling = batch;
        unsigned long n = batch->NumMembers();
        if (n == 0)
            asleep = true;
        pendingLock.Release();

        if (n == 0) {
            if (!Suspend(0))
                return; // asked to end
            continue;
        }
        for (unsigned long i = 0; i < n && !ending.load(); ++i)
            ThreadListen((*batch)[i]);
        DestroyAll(*batch);
    }
}
