//===- messaging/GTransmitter.cpp - The message hub --------------------------===//
// Stored transmissions are kept as bytes in a log and rebuilt one at a time as Send(true)
// delivers them, so a Store allocates nothing and every map is made and freed on the
// delivering thread. The log and the state of those waiting for a Store sit behind the
// transmissions pointer, which keeps the class's size and fields as add-ons know them.
//===----------------------------------------------------------------------===//
#include "kiv/messaging/GTransmitter.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <typeinfo>

#include "kiv/messaging/GReceiver.h"
#include "kiv/messaging/LockWord.h"
#include "kiv/messaging/TransmissionLog.h"

// The hub's two locks are two bits of one word: queueLock for what is stored, receiverLock for
// the receivers. A Send(true) of the hub's own class takes both at once, so a turn of one
// Store and one Send costs two atomic operations each way rather than three.
enum : uint32_t { queueLock = 1, receiverLock = 2 };

class GTransmitterQueue {
public:
    Gtl::GrowableArray<GReceiver *> receivers; // guarded by receiverLock
    LockWord locks; // whoever needs both takes them together, or queueLock first
    // The stored count for the lock-free snapshots; changed only under queueLock.
    std::atomic<uint32_t> stored{0};
    TransmissionLog log;        // guarded by the hub's queueLock
    TransmissionRoom delivered; // what Send(true) rebuilds into, under queueLock

    // A waiter counts itself in, then passes through queueLock, then sleeps under waitLock
    // until something is stored or the mark moves. A Store looks for waiters under queueLock
    // after it has stored: either the waiter's pass came first, and the Store sees it and
    // wakes it, or the Store came first, and the waiter sees what was stored. So no wake-up is
    // lost, and a Store nobody waits for costs no atomic operation here. waitLock is taken
    // after queueLock, never before it.
    std::atomic<uint64_t> mark{0}; // moved by Wake
    std::atomic<int> waiters{0};
    std::mutex waitLock;
    std::condition_variable moved;

    void Notify() {
        { std::lock_guard<std::mutex> hold(waitLock); }
        moved.notify_all();
    }
};

static_assert(sizeof(GTransmitter) == 64 && alignof(GTransmitter) == 8,
              "add-ons allocate and derive from hubs of this size");

GTransmitter::GTransmitter() : transmissions(new GTransmitterQueue), reserved() {}

GTransmitter::~GTransmitter() {
    delete transmissions;
}

void GTransmitter::Store(GTransmission &t) {
    LockWord::Hold hold(transmissions->locks, queueLock);
    if (!transmissions->log.Append(t))
        return; // no memory for the copy: it is lost, and what was stored stays as it was
    transmissions->stored.store(uint32_t(transmissions->log.Count()), std::memory_order_relaxed);
    // Still under queueLock: once a Send(true) has taken this transmission, the Store has
    // done with the hub, which may then go.
    if (transmissions->waiters.load(std::memory_order_relaxed) > 0)
        transmissions->Notify();
}

namespace {

// Under receiverLock. The count is read on every step: nothing here may add, but a derived
// Transmit may.
void ListenAll(Gtl::GrowableArray<GReceiver *> &receivers, GTransmission &t) {
    for (unsigned long i = 0; i < receivers.NumMembers(); ++i) {
        GReceiver *r = receivers[i];
        if (r)
            r->Listen(t);
    }
}

} // namespace

void GTransmitter::Transmit(GTransmission &t) {
    LockWord::Hold hold(transmissions->locks, receiverLock);
    ListenAll(transmissions->receivers, t);
}

bool GTransmitter::Send(bool deliver) {
    if (!deliver)
        return transmissions->stored.load(std::memory_order_relaxed) != 0;
    if (typeid(*this) == typeid(GTransmitter)) {
        // Transmit is this class's own, so each transmission would take receiverLock in turn;
        // taking it with queueLock for the batch gives the same calls in the same order.
        // Receivers added or removed meanwhile wait for the batch's end.
        LockWord::Hold hold(transmissions->locks, queueLock | receiverLock);
        transmissions->log.Replay(transmissions->delivered, [this](GTransmission &t) {
            ListenAll(transmissions->receivers, t);
            return true;
        });
        transmissions->log.Clear();
        transmissions->stored.store(0, std::memory_order_relaxed);
        return true;
    }
    LockWord::Hold hold(transmissions->locks, queueLock);
    transmissions->log.Replay(transmissions->delivered, [this](GTransmission &t) {
        Transmit(t);
        return true;
    });
    transmissions->log.Clear();
    transmissions->stored.store(0, std::memory_order_relaxed);
    return true;
}

bool GTransmitter::Send(GConstraint &) {
    return false;
}

unsigned long GTransmitter::TransmissionCount() {
    return transmissions->stored.load(std::memory_order_relaxed);
}

void GTransmitter::AddReceiver(GReceiver &r) {
    LockWord::Hold hold(transmissions->locks, receiverLock);
    unsigned long n = transmissions->receivers.NumMembers();
    transmissions->receivers.Resize(n + 1);
    transmissions->receivers[n] = &r;
}

bool GTransmitter::RemoveReceiver(GReceiver &r) {
    LockWord::Hold hold(transmissions->locks, receiverLock);
    for (unsigned long i = 0; i < transmissions->receivers.NumMembers(); ++i) {
        if (transmissions->receivers[i] == &r) {
            transmissions->receivers[i] = nullptr;
            return true;
        }
    }
    return false;
}

void GTransmitter::ClearReceivers() {}

uint64_t GTransmitter::StoreMark() {
    return transmissions->mark.load();
}

bool GTransmitter::WaitForStore(uint64_t mark, long limitMillis) {
    GTransmitterQueue &q = *transmissions;
    q.waiters.fetch_add(1);
    // Every Store before the pass is seen, every one after it sees us.
    { LockWord::Hold pass(q.locks, queueLock); }
    bool arrived;
    {
        std::unique_lock<std::mutex> hold(q.waitLock);
        arrived = q.moved.wait_for(hold, std::chrono::milliseconds(limitMillis), [&] {
            return q.stored.load(std::memory_order_relaxed) != 0 || q.mark.load() != mark;
        });
    }
    q.waiters.fetch_sub(1);
    return arrived;
}

void GTransmitter::Wake() {
    GTransmitterQueue &q = *transmissions;
    {
        std::lock_guard<std::mutex> hold(q.waitLock);
        q.mark.fetch_add(1);
    }
    q.moved.notify_all();
}

// Not counted among the Store waiters: a Store does not end this wait, so it need not wake it.
uint64_t GTransmitter::WaitForWake(uint64_t mark, std::chrono::steady_clock::time_point deadline) {
    GTransmitterQueue &q = *transmissions;
    std::unique_lock<std::mutex> hold(q.waitLock);
    q.moved.wait_until(hold, deadline, [&] { return q.mark.load() != mark; });
    return q.mark.load();
}
