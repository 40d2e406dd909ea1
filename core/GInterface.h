//===- core/GInterface.h - Base of every exposed interface -----*- C++ -*-===//
// Passes all counting and querying to its outer interface when it has one, otherwise to its
// inner object; its own count is never used.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/core/GBaseInterface.h"
#include "kiv/platform/KivApi.h"

class KIV_API GInterface : public GBaseInterface {
public:
    GInterface(GBaseInterface *outer, GBaseInterface *inner);

    bool QueryInterface(GId const &iid, void **out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;
    ~GInterface() override {}

protected:
    GBaseInterface *outer;
    GBaseInterface *inner;

private:
    GBaseInterface *Target() const { return outer ? outer : inner; }
};
