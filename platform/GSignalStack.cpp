//===- platform/GSignalStack.cpp - A stack for the calling thread's signal handlers ---===//
#include "kiv/platform/GSignalStack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

GSignalStack::GSignalStack() : memory(nullptr), size(0) {
    stack_t now = {};
    if (sigaltstack(nullptr, &now) != 0 || !(now.ss_flags & SS_DISABLE))
        return; // one is there already, or none can be had: that one stands
    long least = sysconf(_SC_SIGSTKSZ);
    size = (least > 0 ? static_cast<unsigned long>(least) : 0) + 64ul * 1024;
    void *made = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (made == MAP_FAILED)
        return;
    stack_t ours = {};
    ours.ss_sp = made;
    ours.ss_size = size;
    if (sigaltstack(&ours, nullptr) != 0) {
        munmap(made, size);
        return;
    }
    memory = made;
}

GSignalStack::~GSignalStack() {
    if (!memory)
        return;
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, size);
}
