//===- addons/shared/CountingObject.h - Counts for one exposed interface -*- C++ -*-===//
// The inner half of a component: holds the count and hands out its parent (the exposed
// interface) for the one interface id it was made for.
//===----------------------------------------------------------------------===//
#pragma once

#include <kiv/kiv.h>

class CountingObject : public GBaseInterface {
public:
    explicit CountingObject(const GId &iid) : iid(iid) {}

    bool QueryInterface(GId const &asked, void **out) override {
        if (asked == iid && parent)
            return FinishQI(parent, out);
        return GBaseInterface::QueryInterface(asked, out);
    }

private:
    GId iid;
};
