//===- host/GComponentWrapper.h - The host's handle of one outside component -*- C++ -*-===//
// Loads a component through gCore and holds the one reference the load gave. The wrapper is
// its own error object: ask IsFatal after building it. A component may later write into it
// (it is the error sink screens and inputs receive), so whether the interface is held is
// decided by the load alone, never by the severity the component leaves behind.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/core/AddonGuard.h"
#include "kiv/core/GBaseInterface.h"
#include "kiv/core/GCore.h"
#include "kiv/core/GId.h"
#include "kiv/platform/GError.h"
#include "kiv/platform/GString.h"

template <class T> class GComponentWrapper : public GError {
public:
    GComponentWrapper(GId classId, GId interfaceId) : GError(), iface(nullptr) {
        GBaseInterface *loaded = nullptr;
        bool ok = gCore && GuardAddonCall("LoadComponent", false, [&] {
                      return gCore->LoadComponent(classId, nullptr, interfaceId, &loaded);
                  });
        // A component that reports success without an object has not loaded either.
        if (ok && loaded) {
            // The core hands out the interface's counting base; step down to the interface.
            iface = static_cast<T *>(loaded);
            state = eErrorNone;
        } else {
            SetFatal(GString("Could not load component!"), 0);
        }
    }
    GComponentWrapper(const GComponentWrapper &) = delete;
    GComponentWrapper &operator=(const GComponentWrapper &) = delete;

    virtual ~GComponentWrapper() {
        if (iface)
            GuardAddonCall("Release", 0ul, [this] { return iface->Release(); });
    }
    virtual T *operator->() { return iface; }
    // After an Attach that failed: fatal, with why (the exception's or the component's words).
    static void Refused(GError &self) {
        const char *thrown = TakeAddonThrow();
        GString why("Could not attach component: ");
        if (*thrown)
            why << thrown;
        else
            why << (self.GetString().Size() ? self.GetString().c_str() : "Attach answered false");
        self.SetFatal(why, 0);
    }
    virtual T *GetGComponent() { return iface; }

protected:
    T *iface; // null exactly when the load failed
};
