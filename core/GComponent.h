//===- core/GComponent.h - Handle on one add-on image ----------*- C++ -*-===//
// An image is loaded once per path and stays loaded until FreeComponents at the end of the
// process; destroying a component never unloads its image.
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>

#include "kiv/platform/KivApi.h"

class WSGComponent;

// Unloads every image loaded so far, in load order. A program calls it once, as it ends; no
// add-on code may run afterwards.
KIV_API void FreeComponents();

class KIV_API GComponent {
public:
    GComponent();
    explicit GComponent(unsigned char); // for the implementation class: makes no implementation
    GComponent(const GComponent &) = delete;

    virtual bool LoadComponent(const unsigned char *path);
    virtual bool FreeComponent();
    // Copies the image path (no terminator) when it fits in size bytes; otherwise stores the
    // length needed and answers false.
    virtual bool GetFileName(unsigned char *&buffer, unsigned long size, unsigned long &needed);
    virtual bool GetProcAddress(const unsigned char *name, void **address);
    virtual GComponent &operator=(GComponent &other);
    virtual ~GComponent();

protected:
    std::unique_ptr<WSGComponent> impl;
};
