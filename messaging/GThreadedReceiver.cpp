//===- messaging/GThreadedReceiver.cpp - A receiver with a thread of its own -===//
// Listen appends the transmission's bytes to the pending log; the thread swaps the logs and
// rebuilds each transmission as it hands it to ThreadListen, so every map is made and freed
// on the receiver's thread, and once the logs have grown a hand-off allocates nothing.
//===----------------------------------------------------------------------===//
#include "kiv/messaging/GThreadedReceiver.h"

#include <atomic>
#include <utility>

#include "kiv/messaging/LockWord.h"
#include "kiv/messaging/TransmissionLog.h"

struct GThreadedReceiver::Queue {
    // Both logs keep transmissions as bytes (messaging/TransmissionLog.h); each is rebuilt on
    // the receiver's thread as it is handled.
    TransmissionLog logs[2];
    TransmissionLog *pending = &logs[0];
    LockWord locks; // kPending, for pending and asleep
    static constexpr uint32_t kPending = 1;
    // The batch the thread is working through; only the thread touches it.
    TransmissionLog *handling = &logs[1];
    // Set under kPending by the thread when it found nothing to take; Listen then wakes it.
    bool asleep = true;
    std::atomic<bool> ending{false};
};

GThreadedReceiver::GThreadedReceiver() : queue(std::make_unique<Queue>()) {}

GThreadedReceiver::~GThreadedReceiver() {
    EndThread();
    queue.reset(); // what is still queued goes unhandled
}

void GThreadedReceiver::EndThread() {
    queue->ending.store(true);
    GThread::EndThread();
}

long GThreadedReceiver::Listen(GTransmission &t) {
    bool wake;
    {
        LockWord::Hold hold(queue->locks, Queue::kPending);
        if (!queue->pending->Append(t))
            return 0; // no memory for the copy: it is lost, the queue stays as it was
        // Only a thread that found the queue empty under this lock goes to sleep, so only it
        // needs the wake-up; one that comes before its Suspend is kept, never lost.
        wake = queue->asleep;
        queue->asleep = false;
    }
    if (wake)
        Resume(); // the first one starts the thread
    return 0;
}

long GThreadedReceiver::ThreadListen(GTransmission &) {
    return 0;
}

void GThreadedReceiver::Go() {
    Queue &q = *queue;
    while (!q.ending.load()) {
        // Take the whole queue, oldest first, and leave Listen an empty one.
        unsigned long n;
        {
            LockWord::Hold hold(q.locks, Queue::kPending);
            std::swap(q.pending, q.handling);
            n = q.handling->Count();
            if (n == 0)
                q.asleep = true;
        }
        if (n == 0) {
            if (!Suspend(0))
                return; // asked to end
            continue;
        }
        q.handling->Replay([this, &q](GTransmission &t) {
            if (q.ending.load())
                return false;
            ThreadListen(t);
            return true;
        });
        q.handling->Clear();
    }
}
