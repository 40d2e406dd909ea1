//===- messaging/GTransmitter.cpp - The message hub --------------------------===//
#include "messaging/GTransmitter.h"

#include "messaging/GReceiver.h"

namespace {
// The array never runs element destructors; each map must go with its transmission.
void DestroyAll(Gtl::GrowableArray<GTransmission> &array) {
    for (unsigned long i = 0; i < array.NumMembers(); ++i)
        array[i].~GTransmission();
    array.Resize(0);
}
} // namespace

GTransmitter::GTransmitter()
    : receivers(nullptr), transmissions(nullptr), receiverLock(1ul), queueLock(1ul), stored(0) {
    receivers = new Gtl::GrowableArray<GReceiver *>;
    transmissions = new Gtl::GrowableArray<GTransmission>;
}

GTransmitter::~GTransmitter() {
    DestroyAll(*transmissions);
    delete transmissions;
    delete receivers;
}

void GTransmitter::Store(GTransmission &t) {
    queueLock.Acquire();
    unsigned long n = transmissions->NumMembers();
    transmissions->Resize(n + 1); // fills the new element as GTransmission(0, 0)
    (*transmissions)[n] = t;
    stored.store(uint32_t(n + 1), std::memory_order_relaxed);
    queueLock.Release();
}

void GTransmitter::Transmit(GTransmission &t) {
    receiverLock.Acquire();
    // The count is read on every step: nothing here may add, but a derived Transmit may.
    for (unsigned long i = 0; i < receivers->NumMembers(); ++i) {
        GReceiver *r = (*receivers)[i];
        if (r)
            r->Listen(t);
    }
    receiverLock.Release();
}

bool GTransmitter::Send(bool deliver) {
    if (!deliver)
        return stored.load(std::memory_order_relaxed) != 0;
    queueLock.Acquire();
    unsigned long n = transmissions->NumMembers();
    for (unsigned long i = 0; i < n; ++i)
        Transmit((*transmissions)[i]);
    DestroyAll(*transmissions);
    stored.store(0, std::memory_order_relaxed);
    queueLock.Release();
    return true;
}

bool GTransmitter::Send(GConstraint &) { return false; }

unsigned long GTransmitter::TransmissionCount() { return stored.load(std::memory_order_relaxed); }

void GTransmitter::AddReceiver(GReceiver &r) {
    receiverLock.Acquire();
    unsigned long n = receivers->NumMembers();
    receivers->Resize(n + 1);
    (*receivers)[n] = &r;
    receiverLock.Release();
}

bool GTransmitter::RemoveReceiver(GReceiver &r) {
    receiverLock.Acquire();
    bool found = false;
    for (unsigned long i = 0; i < receivers->NumMembers() && !found; ++i) {
        if ((*receivers)[i] == &r) {
            (*receivers)[i] = nullptr;
            found = true;
        }
    }
    receiverLock.Release();
    return found;
}

void GTransmitter::ClearReceivers() {}
