//===- messaging/GSemaphoreHold.h - A semaphore held for one scope -*- C++ -*-===//
// Acquires on construction and releases on destruction, so no path out of a scope leaves a
// lock taken. The results are not looked at, as no user of a semaphore here does.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/messaging/GSemaphore.h"
#include "kiv/platform/KivApi.h"

class KIV_API GSemaphoreHold {
public:
    explicit GSemaphoreHold(GSemaphore &held) : semaphore(held) { semaphore.Acquire(); }
    ~GSemaphoreHold() { semaphore.Release(); }
    GSemaphoreHold(const GSemaphoreHold &) = delete;
    GSemaphoreHold &operator=(const GSemaphoreHold &) = delete;

private:
    GSemaphore &semaphore;
};
