//===- messaging/GSemaphore.h - A counting semaphore -----------*- C++ -*-===//
// The engine makes every one with count 1 and uses it as a lock that is not re-entrant.
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>

#include "kiv/platform/KivApi.h"

class KIV_API GSemaphore {
public:
    explicit GSemaphore(unsigned long count);
    explicit GSemaphore(unsigned char); // for the implementation class: makes no implementation
    GSemaphore(const GSemaphore &) = delete;
    GSemaphore &operator=(const GSemaphore &) = delete;

    // Waits without a time limit until the count is positive, then takes one.
    virtual bool Acquire();
    virtual bool Release();
    virtual ~GSemaphore();

protected:
    std::unique_ptr<GSemaphore> impl;
};
