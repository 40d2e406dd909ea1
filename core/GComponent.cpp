//===- core/GComponent.cpp - Portable side of add-on images -------------------===//
#include "kiv/core/GComponent.h"

#include "kiv/core/ComponentImages.h"
#include "kiv/platform/ws/WSGComponent.h"

// Forwards image operations to the platform object in impl, which the default constructor makes
// and gives a pointer to this handle.
GComponent::GComponent() : impl(std::make_unique<WSGComponent>(this)) {}
// Leaves impl null, so a class built this way must override the forwarding methods below, which
// dereference it.
GComponent::GComponent(unsigned char) : impl(nullptr) {}
GComponent::~GComponent() = default;

bool GComponent::LoadComponent(const unsigned char *path) {
    return impl->LoadComponent(path);
}
bool GComponent::FreeComponent() {
    return impl->FreeComponent();
}
bool GComponent::GetFileName(unsigned char *&buffer, unsigned long size, unsigned long &needed) {
    return impl->GetFileName(buffer, size, needed);
}
bool GComponent::GetProcAddress(const unsigned char *name, void **address) {
    return impl->GetProcAddress(name, address);
}

GComponent &GComponent::operator=(GComponent &other) {
    // The implementations assign between themselves; each handle keeps its own impl.
    if (this != &other && impl && other.impl)
        impl->operator=(static_cast<GComponent &>(*other.impl));
    return *this;
}
