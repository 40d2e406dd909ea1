//===- platform/ws/wsGThread.h - Threads on the OS layer -------*- C++ -*-===//
#pragma once

#include <cstdint>

#include "kiv/messaging/GThread.h"

class GDataMap;

class wsGThread : public GThread {
public:
    // Spawns the thread suspended; once resumed it runs owner's Go.
    explicit wsGThread(GThread *owner);

    // Called by the thread on itself; false once the thread is asked to end.
    bool Suspend(long unused) override;
    // A resume that comes before the thread suspends is kept, so it never gets lost.
    bool Resume() override;
    void Go() override;
    // Ends the thread and waits for it.
    ~wsGThread() override;
    virtual bool Recieve(GDataMap &data);

    // Asks the thread to end, wakes it and waits until it has returned, so the owner may go.
    // Ids are never reused, so a second call finds nothing to do.
    void End();

private:
    static long ThreadEntry(void *data);

    int32_t threadId; // negative when the thread could not be made
};
