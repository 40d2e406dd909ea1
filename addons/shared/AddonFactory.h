//===- addons/shared/AddonFactory.h - Makes objects of one listed class -*- C++ -*-===//
#pragma once

#include "AddonClass.h"

class AddonFactory : public GFactory {
public:
    explicit AddonFactory(const AddonClass &cls) : GFactory(nullptr, nullptr), cls(cls) {}

    // A factory has no inner object: it counts for itself.
    bool QueryInterface(GId const &iid, void **out) override;
    unsigned long AddRef() override { return refCount++; }
    unsigned long Release() override;
    // No aggregation: a non-null outer is refused.
    bool CreateInstance(GBaseInterface *outer, const GId &iid, GBaseInterface **out) override;

private:
    const AddonClass &cls;
};
