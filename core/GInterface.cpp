//===- core/GInterface.cpp - The interface bases ------------------------===//
#include "kiv/core/GInterface.h"

// Counts references on an inner object, while interfaces exposed over it pass queries and counting
// to their outer interface or, without one, to that object.
bool GBaseInterface::QueryInterface(GId const &iid, void **out) {
    if (iid == GId_IGInterface)
        return FinishQI(this, out);
    *out = nullptr;
    return false;
}

bool GBaseInterface::FinishQI(GBaseInterface *iface, void **out) {
    *out = iface;
    // Counted through iface, so a forwarding interface adds to its target's count.
    iface->AddRef();
    return true;
}

unsigned long GBaseInterface::AddRef() {
    // Answers the count before the increment, unlike Release: from 1, AddRef gives 1, and the
    // Release after it also gives 1.
    return refCount++;
}

unsigned long GBaseInterface::Release() {
    unsigned long left = --refCount;
    if (left == 0) {
        // The exposed interface goes first, then the counting object.
        delete parent;
        delete this;
    }
    return left;
}

GInterface::GInterface(GBaseInterface *outerIface, GBaseInterface *innerObj)
    : outer(nullptr), inner(innerObj) {
    // Lets the inner object delete this interface when its count reaches zero.
    if (inner)
        inner->SetParent(this);
    outer = outerIface;
}

bool GInterface::QueryInterface(GId const &iid, void **out) {
    return Target()->QueryInterface(iid, out);
}
unsigned long GInterface::AddRef() {
    return Target()->AddRef();
}
unsigned long GInterface::Release() {
    return Target()->Release();
}
