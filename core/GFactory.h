//===- core/GFactory.h - Class factory an add-on hands the core -*- C++ -*-===//
#pragma once

#include "kiv/core/GInterface.h"
#include "kiv/platform/KivApi.h"

class KIV_API GFactory : public GInterface {
public:
    GFactory(GBaseInterface *outerOne, GBaseInterface *innerOne) : GInterface(outerOne, innerOne) {}
    ~GFactory() override {}

    // Makes an object of the factory's class and stores its interface iid in *out, holding
    // one reference for the caller. outer is the controlling interface of an aggregate, or null.
    virtual bool CreateInstance(GBaseInterface *outer, const GId &iid, GBaseInterface **out) = 0;
};
