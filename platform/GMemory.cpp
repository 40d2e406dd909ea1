//===- platform/GMemory.cpp - Memory services, portable side ----------------===//
#include "kiv/platform/GMemory.h"

#include "kiv/platform/ws/WSGMemory.h"

// Routes each memory service to the WSGMemory this object owns, passing arguments and results
// through unchanged.
GMemory::GMemory() : impl(std::make_unique<WSGMemory>()) {}
// Leaves impl null, since an implementation that made its own would recurse. The forwarding bodies
// dereference impl unchecked, so a derived class must override whatever is called on it.
GMemory::GMemory(unsigned char) : impl(nullptr) {}
GMemory::~GMemory() = default;

void *GMemory::Alloc(unsigned long size) {
    return impl->Alloc(size);
}
void *GMemory::ReAlloc(void *block, unsigned long size) {
    return impl->ReAlloc(block, size);
}
void GMemory::Free(void *block) {
    impl->Free(block);
}
void GMemory::Zero(void *block, unsigned long size) {
    impl->Zero(block, size);
}
void GMemory::Copy(void *dest, const void *src, unsigned long size) {
    impl->Copy(dest, src, size);
}
void GMemory::Set(void *block, unsigned long size, unsigned char value) {
    impl->Set(block, size, value);
}
bool GMemory::Comp(const void *a, const void *b, unsigned long size) {
    return impl->Comp(a, b, size);
}
