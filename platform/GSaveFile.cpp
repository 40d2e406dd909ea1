//===- platform/GSaveFile.cpp - Portable side of whole-file saves -------------===//
#include "kiv/platform/GSaveFile.h"

#include "kiv/platform/ws/WSGSaveFile.h"

// Passes each step of a whole-file save to the implementation object it owns and returns that
// object's answer unchanged.
GSaveFile::GSaveFile() : impl(std::make_unique<WSGSaveFile>()) {}
// An object made this way has a null impl, so the forwarding bodies below must not run on it.
GSaveFile::GSaveFile(unsigned char) : impl(nullptr) {}
GSaveFile::~GSaveFile() = default;

bool GSaveFile::Begin(GString target) {
    return impl->Begin(target);
}
bool GSaveFile::Write(const void *data, unsigned long size) {
    return impl->Write(data, size);
}
bool GSaveFile::Commit() {
    return impl->Commit();
}
bool GSaveFile::Abandon() {
    return impl->Abandon();
}
bool GSaveFile::Replaced() {
    return impl->Replaced();
}
