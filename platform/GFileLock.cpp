//===- platform/GFileLock.cpp - Portable side of the writers' lock ------------===//
#include "kiv/platform/GFileLock.h"

#include "kiv/platform/ws/WSGFileLock.h"

// Hands locking to an owned WSGFileLock, which is destroyed with the outer object; the tag
// constructor leaves impl null so that implementations do not nest endlessly.
GFileLock::GFileLock() : impl(std::make_unique<WSGFileLock>()) {}
GFileLock::GFileLock(unsigned char) : impl(nullptr) {}
GFileLock::~GFileLock() = default;

bool GFileLock::Lock(GString name) {
    return impl->Lock(name);
}
bool GFileLock::Unlock() {
    return impl->Unlock();
}
bool GFileLock::Locked() {
    return impl->Locked();
}
