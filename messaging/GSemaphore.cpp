//===- messaging/GSemaphore.cpp - Semaphores, portable side ------------------===//
#include "kiv/messaging/GSemaphore.h"

#include "kiv/platform/ws/wsGSemaphore.h"

// Forwards Acquire and Release to a wsGSemaphore in impl; the unsigned char constructor leaves
// impl null, so an object made that way must override both.
GSemaphore::GSemaphore(unsigned long count) : impl(std::make_unique<wsGSemaphore>(count)) {}
GSemaphore::GSemaphore(unsigned char) : impl(nullptr) {}
GSemaphore::~GSemaphore() = default;

bool GSemaphore::Acquire() {
    return impl->Acquire();
}
bool GSemaphore::Release() {
    return impl->Release();
}
