//===- messaging/GTransmitter.h - The message hub --------------*- C++ -*-===//
// Keeps stored transmissions until the next Send(true), which hands each, in the order
// stored, to every receiver in the order registered. Receivers are borrowed. The hub has two
// locks, one for what is stored and one for the receivers; a thread that takes both takes the
// first one first. Add-ons call the virtual operations by their position in
// the table, so their order is fixed.
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "kiv/gtl/GrowableArray.h"
#include "kiv/messaging/GSemaphore.h"
#include "kiv/messaging/GTransmission.h"
#include "kiv/platform/KivApi.h"

class GReceiver;
class GConstraint;       // opaque; nothing defines it
class GTransmitterQueue; // private: the stored transmissions and the Store waiters

class KIV_API GTransmitter {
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

    // Not virtual, so the table add-ons call stays as it is. For a thread that delivers (the
    // driver): read the mark, look for work and deliver, then WaitForStore(mark) sleeps until
    // something is stored or Wake moves the mark, at once if either happened meanwhile.
    uint64_t StoreMark();
    // True when something is stored or the mark moved, false after limitMillis without either.
    bool WaitForStore(uint64_t mark, long limitMillis);
    // Moves the mark, for news that does not go through the hub.
    void Wake();
    // For a wait that must end on news but not on every Store (a screen's frame sleep):
    // sleeps until the mark is no longer mark or until deadline; the mark then.
    uint64_t WaitForWake(uint64_t mark, std::chrono::steady_clock::time_point deadline);

private:
    // Everything the hub keeps (receivers, stored transmissions, its two locks) lies behind
    // this pointer, so how it is kept may change without moving anything an add-on sees; the
    // bytes after it only keep the object's size and alignment as add-ons know them.
    GTransmitterQueue *transmissions;
    alignas(8) unsigned char reserved[48];
};

extern KIV_API GTransmitter gTransmitter;
