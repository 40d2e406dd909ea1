//===- bench/core/BenchIds.h - The class the loading benchmark makes -*- C++ -*-===//
#pragma once

#include "kiv/core/GId.h"

inline constexpr GId CLSID_Bench = {{0xbe4c0001, 1, 2, 3}};
inline constexpr GId IID_Bench = {{0xbe4c0002, 1, 2, 3}};

// The many classes the lookup benchmarks ask for in turn and at random, all in the bench image.
inline constexpr unsigned kManyClasses = 64;
inline constexpr GId ManyClassId(unsigned i) {
    return GId{{0xbe4c1000u + i, 1, 2, 3}};
}
