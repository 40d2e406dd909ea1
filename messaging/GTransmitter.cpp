//===- messaging/GTransmitter.cpp - The message hub --------------------------===//
// Stored transmissions are kept as bytes in a log and rebuilt one at a time as Send(true)
// delivers them, so a Store allocates nothing and every map is made and freed on the
// delivering thread. The log and the state of those waiting for a Store sit behind the
// transmissions pointer, which keeps the class's size and fields as add-ons know them.
//===----------------------------------------------------------------------===//
#include "messaging/GTransmitter.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "messaging/GReceiver.h"
#include "messaging/GSemaphoreHold.h"
#include "messaging/TransmissionLog.h"

class GTransmitterQueue {
public:
    TransmissionLog log; // guarded by the hub's queueLock

    // A waiter counts itself in under waitLock before it looks at the mark; a Store moves the
    // mark before it looks for waiters. waitLock is taken last, after any of the hub's locks. So either the Store sees the waiter and wakes it, or
    // the waiter sees the new mark: no wake-up is lost, and a Store nobody waits for takes no
    // lock here.
    std::atomic<uint64_t> mark{0};
    std::atomic<int> waiters{0};
    std::mutex waitLock;
    std::condition_variable moved;

    void Move() {
        mark.fetch_add(1);
        if (waiters.load() > 0) {
            { std::lock_guard<std::mutex> hold(waitLock); }
            moved.notify_all();
        }
    }
};

GTransmitter::GTransmitter()
    : receivers(nullptr), transmissions(nullptr), receiverLock(1ul), queueLock(1ul), stored(0) {
    receivers = new Gtl::GrowableArray<GReceiver *>;
    transmissions = new GTransmitterQueue;
}

GTransmitter::~GTransmitter() {
    delete transmissions;
    delete receivers;
}

void GTransmitter::Store(GTransmission &t) {
    GSemaphoreHold hold(queueLock);
    transmissions->log.Append(t);
    stored.store(uint32_t(transmissions->log.Count()), std::memory_order_relaxed);
    // Still under queueLock: once a Send(true) has taken this transmission, the Store has
    // done with the hub, which may then go.
    transmissions->Move();
}

void GTransmitter::Transmit(GTransmission &t) {
    GSemaphoreHold hold(receiverLock);
    // The count is read on every step: nothing here may add, but a derived Transmit may.
    for (unsigned long i = 0; i < receivers->NumMembers(); ++i) {
        GReceiver *r = (*receivers)[i];
        if (r)
            r->Listen(t);
    }
}

bool GTransmitter::Send(bool deliver) {
    if (!deliver)
        return stored.load(std::memory_order_relaxed) != 0;
    GSemaphoreHold hold(queueLock);
    transmissions->log.Replay([this](GTransmission &t) {
        Transmit(t);
        return true;
    });
    transmissions->log.Clear();
    stored.store(0, std::memory_order_relaxed);
    return true;
}

bool GTransmitter::Send(GConstraint &) { return false; }

unsigned long GTransmitter::TransmissionCount() { return stored.load(std::memory_order_relaxed); }

void GTransmitter::AddReceiver(GReceiver &r) {
    GSemaphoreHold hold(receiverLock);
    unsigned long n = receivers->NumMembers();
    receivers->Resize(n + 1);
    (*receivers)[n] = &r;
}

bool GTransmitter::RemoveReceiver(GReceiver &r) {
    GSemaphoreHold hold(receiverLock);
    for (unsigned long i = 0; i < receivers->NumMembers(); ++i) {
        if ((*receivers)[i] == &r) {
            (*receivers)[i] = nullptr;
            return true;
        }
    }
    return false;
}

void GTransmitter::ClearReceivers() {}

uint64_t GTransmitter::StoreMark() { return transmissions->mark.load(); }

bool GTransmitter::WaitForStore(uint64_t mark, long limitMillis) {
    GTransmitterQueue &q = *transmissions;
    std::unique_lock<std::mutex> hold(q.waitLock);
    q.waiters.fetch_add(1);
    bool moved = q.moved.wait_for(hold, std::chrono::milliseconds(limitMillis),
                                  [&] { return q.mark.load() != mark; });
    q.waiters.fetch_sub(1);
    return moved;
}

void GTransmitter::Wake() { transmissions->Move(); }
