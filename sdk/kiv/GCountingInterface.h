//===- kiv/GCountingInterface.h - The inner half of an add-on's component -*- C++ -*-===//
// Holds the count and hands out its parent (the exposed interface) for the one interface id
// it was made for, and any further interface of the same object it was told of with Answer;
// released to zero, it destroys the parent and then itself.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/GAddonClass.h"

class KIV_ADDON_LOCAL GCountingInterface : public GBaseInterface {
public:
    static constexpr int kMostAnswers = 4; // interfaces besides the one it was made for

    explicit GCountingInterface(const GId &madeFor) : iid(madeFor) {}

    bool QueryInterface(GId const &asked, void **out) override {
        if (!out)
            return false;
        if (asked == iid && parent)
            return FinishQI(parent, out);
        for (int i = 0; i < answers && parent; ++i)
            if (more[i].iid == asked)
                return FinishQI(more[i].iface, out);
        return GBaseInterface::QueryInterface(asked, out);
    }

    // Hands out iface for asked as well. iface must be part of the parent's object, so that it
    // goes when the parent goes, and count through this object (GInterface with this as its
    // inner), so that either interface reaches the same count. False for an id already
    // answered, the basic one, or with no room left.
    bool Answer(const GId &asked, GInterface *iface) {
        if (!iface || asked == iid || asked == GId_IGInterface || answers == kMostAnswers)
            return false;
        for (int i = 0; i < answers; ++i)
            if (more[i].iid == asked)
                return false;
        more[answers++] = {asked, iface};
        return true;
    }

private:
    struct More {
        GId iid;
        GInterface *iface;
    };

    GId iid;
    int answers = 0;
    More more[kMostAnswers] = {};
};
