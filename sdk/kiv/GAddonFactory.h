//===- kiv/GAddonFactory.h - Makes objects of one listed class ---*- C++ -*-===//
// A factory has no inner object: it counts for itself. No aggregation: a non-null outer is
// refused.
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GFactory.h"
#include "kiv/GAddonClass.h"
#include "kiv/GCountingInterface.h"

class KIV_ADDON_LOCAL GAddonFactory : public GFactory {
public:
    explicit GAddonFactory(const GAddonClass &listed) : GFactory(nullptr, nullptr), cls(listed) {}

    bool QueryInterface(GId const &iid, void **out) override {
        if (!out)
            return false;
        if (iid == GId_IClassGFactory || iid == GId_IGInterface) {
            *out = static_cast<GFactory *>(this);
            AddRef();
            return true;
        }
        *out = nullptr;
        return false;
    }
    unsigned long AddRef() override { return refCount++; }
    unsigned long Release() override {
        unsigned long left = --refCount;
        if (left == 0)
            delete this;
        return left;
    }

    bool CreateInstance(GBaseInterface *aggregate, const GId &iid, GBaseInterface **out) override {
        if (!out)
            return false;
        *out = nullptr;
        // Nothing is built for an id the object would not answer.
        if (aggregate || (iid != cls.iid && iid != GId_IGInterface))
            return false;
        GCountingInterface *counting = new GCountingInterface(cls.iid);
        GInterface *made = nullptr;
        try {
            made = cls.make(counting); // the exposed interface is its parent now
        } catch (...) {
            // The component's storage is gone already: only the counting object is left to free.
            counting->SetParent(nullptr);
            counting->Release();
            throw; // the host's guard makes it this call's failure, and tells what it was
        }
        if (!made) {
            counting->Release();
            return false;
        }
        bool ok = counting->QueryInterface(iid, reinterpret_cast<void **>(out));
        counting->Release(); // the query's reference is the caller's; a failed query ends both
        return ok;
    }

private:
    const GAddonClass &cls;
};
