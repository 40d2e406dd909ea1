//===- fuzz/FuzzSupport.h - Shared pieces of the fuzz targets --*- C++ -*-===//
#pragma once

#include <cstdio>
#include <cstdlib>

// A broken promise of the code under test: stop here so libFuzzer keeps the input.
#define KIV_FUZZ_CHECK(cond)                                                                       \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);         \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
