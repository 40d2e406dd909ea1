//===- tests/support/Sanitizers.h - Whether a sanitizer watches the test -*- C++ -*-===//
#pragma once

// GCC and clang say it differently.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KIV_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KIV_UNDER_SANITIZER 1
#endif
#endif
#ifndef KIV_UNDER_SANITIZER
#define KIV_UNDER_SANITIZER 0
#endif

// For a test that limits the address space: the sanitizers' own reservations would not fit.
#define KIV_SKIP_UNDER_SANITIZER()                                                                 \
    do {                                                                                           \
        if (KIV_UNDER_SANITIZER)                                                                   \
            GTEST_SKIP() << "an address-space limit cannot be set under a sanitizer";              \
    } while (0)
