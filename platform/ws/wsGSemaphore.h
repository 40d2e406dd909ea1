//===- platform/ws/wsGSemaphore.h - Semaphores on the OS layer -*- C++ -*-===//
#pragma once

#include <cstdint>

#include "kiv/messaging/GSemaphore.h"

namespace os {
struct SemaphoreRecord;
}

class wsGSemaphore : public GSemaphore {
public:
    explicit wsGSemaphore(unsigned long count);

    bool Acquire() override;
    bool Release() override;
    ~wsGSemaphore() override;

private:
    int32_t semId; // negative when the semaphore could not be made: every call then fails
    os::SemaphoreRecord *record; // semId's, found once; null when semId is negative
};
