//===- platform/ws/WSGComponent.h - Add-on images on the OS layer -*- C++ -*-===//
#pragma once

#include <cstdint>

#include "core/GComponent.h"

class WSGComponent : public GComponent {
public:
    explicit WSGComponent(GComponent *owner);
    WSGComponent(const WSGComponent &) = delete;
    WSGComponent &operator=(const WSGComponent &) = delete;
    ~WSGComponent() override;

    bool LoadComponent(const unsigned char *path) override;
    bool FreeComponent() override;
    bool GetFileName(unsigned char *&buffer, unsigned long size, unsigned long &needed) override;
    bool GetProcAddress(const unsigned char *name, void **address) override;
    GComponent &operator=(GComponent &other) override;

    int32_t Image() const { return image; }

private:
    GComponent *owner;
    int32_t image;  // 0 when none; a negative code after a failed load
    char *fileName; // copy of the last path loaded, null before the first
};
