//===- platform/ws/wsGSemaphore.cpp - Semaphores on the OS layer -------------===//
#include "kiv/platform/ws/wsGSemaphore.h"

#include <cstdint>

#include "kiv/platform/os/Semaphore.h"

wsGSemaphore::wsGSemaphore(unsigned long count)
    : GSemaphore(static_cast<unsigned char>(0)), semId(-1), record(nullptr) {
    // A count the OS layer cannot hold must not wrap into a small or negative one.
    semId = count > INT32_MAX ? os::kBadValue : os::create_semaphore(int32_t(count), "Worldaphore");
    // The engine's locks are taken for every transmission: the id is looked up once.
    record = os::semaphore_record(semId);
}

wsGSemaphore::~wsGSemaphore() {
    if (semId > 0)
        os::destroy_semaphore(semId);
}

bool wsGSemaphore::Acquire() {
    return os::take_semaphore(record) == os::kOk;
}
bool wsGSemaphore::Release() {
    return os::give_semaphore(record) == os::kOk;
}
