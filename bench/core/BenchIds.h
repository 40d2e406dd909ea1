//===- bench/core/BenchIds.h - The class the loading benchmark makes -*- C++ -*-===//
#pragma once

#include "core/GId.h"

inline constexpr GId CLSID_Bench = {{0xbe4c0001, 1, 2, 3}};
inline constexpr GId IID_Bench = {{0xbe4c0002, 1, 2, 3}};
