//===- tests/support/AddressLimit.h - A child process short of address space -*- C++ -*-===//
// For tests that make an allocation fail for real: a forked child limits its address space
// to what it holds now and a little more. The sanitizers' own reservations would not fit.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdlib>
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

// Takes every block malloc still gives, down to the smallest, so that the next allocation
// fails for real; Release hands them back. For a child already short of address space.
class Hoard {
public:
    // Every small size in turn: blocks kept aside for one size are given to that size alone.
    void TakeAll() {
        for (size_t size : {size_t{1} << 20, size_t{64} << 10, size_t{4096}})
            Take(size);
        for (size_t size = 1024; size >= sizeof(void *); size -= 8)
            Take(size);
    }
    void Release() {
        while (last) {
            void *next = *static_cast<void **>(last);
            std::free(last);
            last = next;
        }
    }

private:
    void Take(size_t size) {
        while (void *p = std::malloc(size)) {
            *static_cast<void **>(p) = last; // the list lives in the blocks themselves
            last = p;
        }
    }

    void *last = nullptr;
};
