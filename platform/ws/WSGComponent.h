//===- platform/ws/WSGComponent.h - Add-on images on the OS layer -*- C++ -*-===//
#pragma once

#include <cstddef>
#include <cstdint>

#include "kiv/core/GComponent.h"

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

    // Every load makes and drops one of these; a thread keeps the last one's memory for its
    // next, so a load of an image already loaded costs no trip to the allocator for it.
    static void *operator new(size_t size);
    static void operator delete(void *p, size_t size);

private:
    void SetName(const char *text, bool listed);

    GComponent *owner;
    int32_t image;  // 0 when none; a negative code after a failed load
    char *fileName; // the last path loaded, null before the first
    bool ownsName;  // fileName is a copy; otherwise the image list's text, which never goes
};
