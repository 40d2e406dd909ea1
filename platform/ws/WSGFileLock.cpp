//===- platform/ws/WSGFileLock.cpp - The writers' lock on the OS layer --------===//
#include "kiv/platform/ws/WSGFileLock.h"

bool WSGFileLock::Lock(GString name) {
    return lock.Lock(name.c_str()) == os::kOk;
}
bool WSGFileLock::Unlock() {
    return lock.Unlock() == os::kOk;
}
bool WSGFileLock::Locked() {
    return lock.Held();
}
