//===- bench/core/BenchAddon.cpp - The smallest add-on with a factory -------===//
// A component with no operations of its own, made through the SDK's factory as every add-on's
// objects are.
//===----------------------------------------------------------------------===//
#include <kiv/kiv.h>

#include "BenchIds.h"

namespace {

class Exposed : public GInterface {
public:
    explicit Exposed(GBaseInterface *innerOne) : GInterface(nullptr, innerOne) {}
};

const GAddonClass kClasses[] = {
    {CLSID_Bench, IID_Bench, "Bench component", "1.0", GAddonMake<Exposed>},
};

} // namespace

KIV_ADDON_EXPORTS(kClasses)
