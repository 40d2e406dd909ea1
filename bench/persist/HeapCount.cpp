//===- bench/persist/HeapCount.cpp - Live heap blocks made between Start and Stop -===//
#include "bench/persist/HeapCount.h"

#include <cstddef>
#include <malloc.h>

extern "C" {
// The wrappers call these glibc entry points directly; calling malloc here would lead back into
// the wrapper.
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}

namespace HeapCount {

long blocks = 0;
long bytes = 0;
namespace {
bool on = false; // the benchmarks that count run on one thread
}

void Start() {
    blocks = bytes = 0;
    on = true;
}
void Stop() {
    on = false;
}

namespace {
void Made(void *p) {
    if (on && p) {
        ++blocks;
        bytes += long(malloc_usable_size(p));
    }
}
// Needs the block still allocated, as its size is read from it. Blocks made before Start count
// too, so the totals can go below zero.
void Dropped(void *p) {
    if (on && p) {
        --blocks;
        bytes -= long(malloc_usable_size(p));
    }
}
} // namespace

} // namespace HeapCount

extern "C" {

void *malloc(size_t n) {
    void *p = __libc_malloc(n);
    HeapCount::Made(p);
    return p;
}

void *calloc(size_t n, size_t size) {
    void *p = __libc_calloc(n, size);
    HeapCount::Made(p);
    return p;
}

void *realloc(void *old, size_t n) {
    HeapCount::Dropped(old);
    void *p = __libc_realloc(old, n);
    // A failed realloc leaves old in place, so it is counted again; with n zero it stays dropped.
    HeapCount::Made(p ? p : (n ? old : nullptr));
    return p;
}

void free(void *p) {
    HeapCount::Dropped(p);
    __libc_free(p);
}

} // extern "C"
