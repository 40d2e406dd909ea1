//===- platform/os/FileCalls.h - The system calls of saves and writers' locks -*- C++ -*-===//
// Saves, locks and files opened by name make every file-system call through this table, so a test
// can make any one of them fail and see that nothing is lost. Private to the OS layer and its
// tests: nothing else sets it.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

namespace os {

struct FileCalls {
    int (*openat)(int dir, const char *path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void *data, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*renameat2)(int fromDir, const char *from, int toDir, const char *to, unsigned flags);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmod)(int fd, mode_t mode);
    int (*unlinkat)(int dir, const char *path, int flags);
    int (*flock)(int fd, int operation);
    // Where the random part of a temporary file's name comes from.
    uint64_t (*random)();
    // The buffered opens and closes of files read and written by name (a repository's load).
    FILE *(*fopen)(const char *path, const char *mode);
    int (*fclose)(FILE *file);
};

// The table in use: the system's calls unless a test put others in place.
const FileCalls &file_calls();
// The system's own calls, for a test to wrap.
const FileCalls &system_file_calls();
// For tests, while no save or lock is under way: these calls from now on (null: the system's).
// The table is borrowed and must outlive its use.
void set_file_calls(const FileCalls *calls);

} // namespace os
