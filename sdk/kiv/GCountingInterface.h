//===- kiv/GCountingInterface.h - The inner half of an add-on's component -*- C++ -*-===//
// Holds the count and hands out its parent (the exposed interface) for the one interface id
// it was made for; released to zero, it destroys the parent and then itself.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/GAddonClass.h"

class KIV_ADDON_LOCAL GCountingInterface : public GBaseInterface {
public:
    explicit GCountingInterface(const GId &madeFor) : iid(madeFor) {}

    bool QueryInterface(GId const &asked, void **out) override {
        if (!out)
            return false;
        if (asked == iid && parent)
            return FinishQI(parent, out);
        return GBaseInterface::QueryInterface(asked, out);
    }

private:
    GId iid;
};
