//===- bench/core/BenchAddon.cpp - The smallest add-on with a factory -------===//
#include <kiv/kiv.h>

#include "BenchIds.h"

namespace {
class Object : public GBaseInterface {};

class Exposed : public GInterface {
public:
    explicit Exposed(Object *inner) : GInterface(nullptr, inner) {}
};

class Factory : public GFactory {
public:
    Factory() : GFactory(nullptr, nullptr) {}
    bool QueryInterface(GId const &, void **out) override {
        *out = nullptr;
        return false;
    }
    unsigned long AddRef() override { return refCount++; }
    unsigned long Release() override {
        unsigned long left = --refCount;
        if (!left)
            delete this;
        return left;
    }
    bool CreateInstance(GBaseInterface *, const GId &, GBaseInterface **out) override {
        Object *inner = new Object;
        *out = new Exposed(inner); // carries the inner object's one reference
        return true;
    }
};
} // namespace

bool WCEntryPoint(GComponent *, void *, GCore *) { return true; }

bool WCGetClassObject(const GId &clsid, const GId &, void **factory) {
    if (clsid != CLSID_Bench)
        return false;
    *factory = static_cast<GFactory *>(new Factory);
    return true;
}
