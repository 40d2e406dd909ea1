//===- messaging/GTransmitter.h - The message hub --------------*- C++ -*-===//
// Keeps stored transmissions until the next Send(true), which hands each, in the order
// stored, to every receiver in the order registered. Receivers are borrowed. queueLock is
// always taken before receiverLock. Add-ons call the virtual operations by their position in
// the table, so their order is fixed.
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
#include <cstdint>

#include "gtl/GrowableArray.h"
#include "messaging/GSemaphore.h"
#include "messaging/GTransmission.h"

class GReceiver;
class GConstraint; // opaque; nothing defines it

class GTransmitter {
public:
    GTransmitter();
    GTransmitter(const GTransmitter &) = delete;
    GTransmitter &operator=(const GTransmitter &) = delete;

    // Discards what is still stored.
    virtual ~GTransmitter();
    // Keeps a copy for the next Send(true); waits while a Send(true) delivers.
    virtual void Store(GTransmission &t);
    // Hands t at once to every receiver, on the caller's thread.
    virtual void Transmit(GTransmission &t);
    // false: whether anything is stored. true: delivers and forgets everything stored.
    virtual bool Send(bool deliver);
    virtual bool Send(GConstraint &constraint);
    virtual unsigned long TransmissionCount();
    // A receiver added twice gets everything twice.
    virtual void AddReceiver(GReceiver &r);
    // Empties the first entry holding r; entries are never taken out.
    virtual bool RemoveReceiver(GReceiver &r);
    virtual void ClearReceivers();

private:
    Gtl::GrowableArray<GReceiver *> *receivers;
    Gtl::GrowableArray<GTransmission> *transmissions;
    GSemaphore receiverLock;
    GSemaphore queueLock;
    // The stored count for the lock-free snapshots; changed only under queueLock.
    std::atomic<uint32_t> stored;
};

extern GTransmitter gTransmitter;
