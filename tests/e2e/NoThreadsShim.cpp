//===- tests/e2e/NoThreadsShim.cpp - A process in which no thread can be made ---===//
// Preloaded into kiv, so the core-system thread cannot be created.
//===----------------------------------------------------------------------===//
#include <pthread.h>

#include <cerrno>

extern "C" int pthread_create(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *) {
    return EAGAIN;
}
