//===- kiv/GAddonFactory.h - Makes objects of one listed class ---*- C++ -*-===//
// A factory has no inner object: it counts for itself. No aggregation: a non-null outer is
// refused.
//===----------------------------------------------------------------------===//
#pragma once

#include <exception>
#include <new>

#include "kiv/GAddonClass.h"
#include "kiv/GCountingInterface.h"
#include "kiv/core/AddonGuard.h"
#include "kiv/core/GFactory.h"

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
        GCountingInterface *counting = new (std::nothrow) GCountingInterface(cls.iid);
        if (!counting)
            return false;
        GInterface *made = nullptr;
        // No exception leaves the image: one thrown while making the object fails this call,
        // and the host's reason line tells what it was.
        bool threw = true;
        try {
            made = cls.make(counting); // the exposed interface is its parent now
            threw = false;
        } catch (const std::exception &e) {
            NoteAddonThrow("CreateInstance", e.what());
        } catch (...) {
            NoteAddonThrow("CreateInstance", "an exception that is no std::exception");
        }
        if (!made) {
            if (threw)
                counting->SetParent(nullptr); // the half-made object's storage is gone already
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
