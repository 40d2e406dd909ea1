//===- tests/support/FaultyFileCalls.h - File calls that fail where a test says -*- C++ -*-===//
// Puts a table in place of the system's file calls that names each call it sees (what the call
// is for in a save or a lock) and makes the one the plan picks fail, so a test can go through
// every call of a save in turn. Also: a disk that fills after some bytes, and a name source.
//===----------------------------------------------------------------------===//
#pragma once

#include <fcntl.h>
#include <linux/limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "kiv/platform/os/FileCalls.h"

namespace fault {

struct Plan {
    std::vector<std::string> seen; // every call so far, named
    long failAt = -1;              // the index in seen of the call that fails; -1: none
    long failAlso = -1;            // a second one, for a failure on the way back
    long bytesLeft = -1;           // writes fail with ENOSPC once this many bytes went; -1: never
    std::vector<uint64_t>
        names; // random values handed out in turn, round and round; empty: the system's
    size_t nextName = 0;
    // Not among the calls seen: every buffered open or close of a file by name fails with
    // this errno (0: none), and a save's swap is refused as by a file system without it.
    int openError = 0;
    int closeError = 0;
    bool noExchange = false;
};

inline Plan &plan() {
    static Plan p;
    return p;
}

inline bool IsFolder(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

inline bool IsLockFile(int fd) {
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n < 5)
        return false;
    return std::string(target, size_t(n)).rfind(".lock") == size_t(n) - 5;
}

// Records the call; true when the plan wants it to fail (errno is then set to err).
inline bool Fails(const std::string &what, int err) {
    Plan &p = plan();
    long index = long(p.seen.size());
    p.seen.push_back(what);
    if (index != p.failAt && index != p.failAlso)
        return false;
    errno = err;
    return true;
}

inline const os::FileCalls &System() {
    return os::system_file_calls();
}

inline const os::FileCalls kCalls = {
    [](int dir, const char *path, int flags, mode_t mode) -> int {
        std::string p(path), what;
        if (flags & O_DIRECTORY)
            what = p == "." ? "list the folder" : "open the folder";
        else if (p.size() > 5 && p.compare(p.size() - 5, 5, ".lock") == 0)
            what = flags & O_CREAT ? "create the lock file" : "open the lock file";
        else
            what = "create the new file";
        return Fails(what, EIO) ? -1 : System().openat(dir, path, flags, mode);
    },
    [](int fd, const void *data, size_t size) -> ssize_t {
        Plan &p = plan();
        if (Fails("write", ENOSPC))
            return -1;
        if (p.bytesLeft >= 0 && size > size_t(p.bytesLeft)) {
            if (p.bytesLeft == 0) {
                errno = ENOSPC;
                return -1;
            }
            size = size_t(p.bytesLeft); // a short write, then the disk is full
        }
        ssize_t n = System().write(fd, data, size);
        if (n > 0 && p.bytesLeft >= 0)
            p.bytesLeft -= n;
        return n;
    },
    [](int fd) -> int {
        return Fails(IsFolder(fd) ? "fsync the folder" : "fsync the new file", EIO)
                   ? -1
                   : System().fsync(fd);
    },
    [](int fd) -> int {
        std::string what = IsFolder(fd)     ? "close the folder"
                           : IsLockFile(fd) ? "close the lock file"
                                            : "close the new file";
        if (Fails(what, EIO)) {
            System().close(fd); // as the system does: the descriptor is gone all the same
            errno = EIO;
            return -1;
        }
        return System().close(fd);
    },
    [](int fromDir, const char *from, int toDir, const char *to, unsigned flags) -> int {
        if (plan().noExchange && (flags & RENAME_EXCHANGE)) {
            errno = EINVAL;
            return -1;
        }
        return Fails("rename", EIO) ? -1 : System().renameat2(fromDir, from, toDir, to, flags);
    },
    [](int fd, uid_t owner, gid_t group) -> int {
        return Fails("fchown", EIO) ? -1 : System().fchown(fd, owner, group);
    },
    [](int fd, mode_t mode) -> int {
        return Fails("fchmod", EIO) ? -1 : System().fchmod(fd, mode);
    },
    [](int dir, const char *path, int flags) -> int {
        return Fails("remove", EIO) ? -1 : System().unlinkat(dir, path, flags);
    },
    [](int fd, int operation) -> int {
        // The unlock before the close is named apart: a failed one loses nothing.
        return Fails(operation == LOCK_UN ? "unlock" : "flock", EIO)
                   ? -1
                   : System().flock(fd, operation);
    },
    []() -> uint64_t {
        Plan &p = plan();
        if (p.names.empty())
            return System().random();
        return p.names[p.nextName++ % p.names.size()];
    },
    [](const char *path, const char *mode) -> FILE * {
        if (int err = plan().openError) {
            errno = err;
            return nullptr;
        }
        return System().fopen(path, mode);
    },
    [](FILE *file) -> int {
        int closed = System().fclose(file);
        if (int err = plan().closeError) {
            errno = err;
            return EOF;
        }
        return closed;
    },
};

// Calls that a save may see fail and still succeed: the list of leftovers, removals and the
// closes of what was only read or locked.
inline bool MaySucceedDespite(const std::string &what) {
    return what == "list the folder" || what == "remove" || what == "close the folder" ||
           what == "close the lock file" || what == "unlock";
}

// The faulty table for one scope; the system's again after it.
class Scope {
public:
    Scope() {
        plan() = Plan();
        os::set_file_calls(&kCalls);
    }
    ~Scope() { os::set_file_calls(nullptr); }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

} // namespace fault
