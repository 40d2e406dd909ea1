//===- tests/support/AddressLimit.h - A child process short of address space -*- C++ -*-===//
// For tests that make an allocation fail for real: a forked child limits its address space
// to what it holds now and a little more. The sanitizers' own reservations would not fit.
//===----------------------------------------------------------------------===//
#pragma once

#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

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

#define KIV_SKIP_UNDER_SANITIZER()                                                                 \
    do {                                                                                           \
        if (KIV_UNDER_SANITIZER)                                                                   \
            GTEST_SKIP() << "an address-space limit cannot be set under a sanitizer";              \
    } while (0)

// Limits the process to the address space it has mapped now and extra bytes more; false
// when either could not be done.
inline bool LimitAddressSpaceTo(unsigned long extra) {
    unsigned long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    unsigned long now = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
    rlimit limit{now + extra, now + extra};
    return pages != 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}
