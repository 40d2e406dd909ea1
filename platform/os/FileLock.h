//===- platform/os/FileLock.h - The writers' lock of a file ------------*- C++ -*-===//
// An advisory, exclusive lock for programs that load, change and save a file whole. It lives
// on "<real path>.lock" beside the file's real path, a file of its own that saves never
// replace: a lock on the saved file itself would stay on the old inode once a rename puts a
// new one in its place. The lock file is made when missing (mode 0644), opened without
// following a link, and never removed. Readers need no lock: a save's rename shows them the
// old file or the new one, whole.
//
// In one process the lock is re-entrant for the thread that holds it, counted by real path
// (two locks on separate descriptors of one process would wait for each other for ever);
// other threads wait as other processes do.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

#include "kiv/platform/os/Result.h"

namespace os {

class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    // Lets go of a lock still held.
    ~FileLock();

    // Waits until this thread holds the writers' lock of the file at path (which need not
    // exist yet; its folder must). kOk; kNotAllowed when this object holds a lock already;
    // otherwise the failure's code, with "Failed locking <path>: <reason>" on standard error.
    Result Lock(const char *path);
    // Gives the lock back (the last of the thread's holds lets other writers in). kOk, or
    // kBadValue when this object holds none.
    Result Unlock();
    bool Held() const { return !key.empty(); }

private:
    std::string key; // the lock file's path while held
};

} // namespace os
