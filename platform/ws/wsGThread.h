//===- platform/ws/wsGThread.h - Threads on the OS layer -------*- C++ -*-===//
#pragma once

#include <cstdint>

#include "messaging/GThread.h"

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

private:
    static long ThreadEntry(void *data);

    int32_t threadId; // negative when the thread could not be made
    GThread *owner;
};
