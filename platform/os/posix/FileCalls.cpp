//===- platform/os/posix/FileCalls.cpp - The system's file calls, or a test's ---===//
#include "kiv/platform/os/FileCalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace os {
namespace {

// Sends file work through one table of system calls, so that a test can put its own in place.
// file_calls() reads an atomic pointer that starts at the system's table, set_file_calls() swaps
// it, and system_file_calls() gives the system's table whatever is set. The random source below is
// one more entry of that table.
uint64_t SystemRandom() {
    uint64_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) == ssize_t(sizeof value))
        return value;
    // Without the kernel's pool: unpredictable enough for a name that O_EXCL guards anyway.
    static std::atomic<uint64_t> counter{0};
    uint64_t t = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    // Two calls at the same clock tick still differ, through the counter.
    return t * 0x9e3779b97f4a7c15ull ^ (uint64_t(getpid()) << 32) ^ ++counter;
}

const FileCalls kSystem = {
    [](int dir, const char *path, int flags, mode_t mode) {
        return ::openat(dir, path, flags, mode);
    },
    ::write,
    ::fsync,
    ::close,
    [](int fromDir, const char *from, int toDir, const char *to, unsigned flags) {
        return ::renameat2(fromDir, from, toDir, to, flags);
    },
    ::fchown,
    ::fchmod,
    ::unlinkat,
    ::flock,
    SystemRandom,
    [](const char *path, const char *mode) { return std::fopen(path, mode); },
    [](FILE *file) { return std::fclose(file); },
};

std::atomic<const FileCalls *> current{&kSystem};

} // namespace

const FileCalls &file_calls() {
    return *current.load(std::memory_order_acquire);
}
const FileCalls &system_file_calls() {
    return kSystem;
}
void set_file_calls(const FileCalls *calls) {
    // Only the pointer is kept, so the table must outlive its use. The release pairs with the
    // acquire in file_calls().
    current.store(calls ? calls : &kSystem, std::memory_order_release);
}

} // namespace os
