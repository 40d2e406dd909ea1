//===- core/GBaseInterface.h - The reference-counting object ---*- C++ -*-===//
// Counts the references of a component object and answers its queries. When the count reaches
// zero it destroys its parent (the exposed interface) and then itself.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "kiv/core/GId.h"
#include "kiv/platform/KivApi.h"

class KIV_API GBaseInterface {
public:
    GBaseInterface() : refCount(1), parent(nullptr) {}

    virtual bool QueryInterface(GId const &iid, void **out);
    virtual unsigned long AddRef();
    virtual unsigned long Release();
    virtual ~GBaseInterface() {}

    bool FinishQI(GBaseInterface *iface, void **out);
    void SetParent(GBaseInterface *p) { parent = p; }

protected:
    uint32_t refCount;
    GBaseInterface *parent;
};
