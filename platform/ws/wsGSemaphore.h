//===- platform/ws/wsGSemaphore.h - Semaphores on the OS layer -*- C++ -*-===//
#pragma once

#include <cstdint>

#include "messaging/GSemaphore.h"

namespace os {
struct sem_record;
}

class wsGSemaphore : public GSemaphore {
public:
    explicit wsGSemaphore(unsigned long count);

    bool Acquire() override;
    bool Release() override;
    ~wsGSemaphore() override;

private:
    int32_t semId;          // negative when the semaphore could not be made: every call then fails
    os::sem_record *record; // semId's, found once; null when semId is negative
};
