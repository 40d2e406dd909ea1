//===- platform/ThreadEnd.h - Something freed when its thread ends -----*- C++ -*-===//
// A key rather than a thread_local with a destructor: the C library takes memory to register
// one of those on a thread's first use, and ends the process when there is none left; a key's
// value sits in the thread's own block.
//===----------------------------------------------------------------------===//
#pragma once

#include <pthread.h>

// Keeps value for the calling thread, so that End(value) runs when the thread ends; false
// when no key could be made or the value not kept (End is then not called for it).
template <void (*End)(void *)> bool KeepUntilThreadEnds(void *value) {
    static pthread_key_t key;
    static const bool made = pthread_key_create(&key, End) == 0;
    return made && pthread_setspecific(key, value) == 0;
}
