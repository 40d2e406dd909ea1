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
    : pending(nullptr), pendingLock(1ul), handling(nullptr), ending(false) {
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
    pendingLock.Release();
    // A queue that held something already has a wake-up on its way: the thread takes the
    // whole queue at once, and the first Listen after it has taken one wakes it again. A wake
    // that reaches it before it sleeps is kept.
    if (n == 0)
        Resume();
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
        pendingLock.Release();

        unsigned long n = batch->NumMembers();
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
