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

#define KIV_BENCH_CLASS(i)                                                                         \
    { ManyClassId(i), IID_Bench, "Bench component " #i, "1.0", GAddonMake<Exposed> }
#define KIV_BENCH_EIGHT(i)                                                                         \
    KIV_BENCH_CLASS(i + 0), KIV_BENCH_CLASS(i + 1), KIV_BENCH_CLASS(i + 2),                        \
        KIV_BENCH_CLASS(i + 3), KIV_BENCH_CLASS(i + 4), KIV_BENCH_CLASS(i + 5),                    \
        KIV_BENCH_CLASS(i + 6), KIV_BENCH_CLASS(i + 7)

// The one class first, then the many (kManyClasses of them).
const GAddonClass kClasses[] = {
    {CLSID_Bench, IID_Bench, "Bench component", "1.0", GAddonMake<Exposed>},
    KIV_BENCH_EIGHT(0),
    KIV_BENCH_EIGHT(8),
    KIV_BENCH_EIGHT(16),
    KIV_BENCH_EIGHT(24),
    KIV_BENCH_EIGHT(32),
    KIV_BENCH_EIGHT(40),
    KIV_BENCH_EIGHT(48),
    KIV_BENCH_EIGHT(56),
};
static_assert(sizeof kClasses / sizeof kClasses[0] == kManyClasses + 1);

} // namespace

KIV_ADDON_EXPORTS(kClasses)
