//===- platform/os/posix/FileLock.cpp - The writers' lock on flock -----------===//
// One open description per lock file and process, shared by every hold of its thread: flock
// belongs to the open description, so a second open in the same process would deadlock.
//===----------------------------------------------------------------------===//
#include "platform/os/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "platform/os/FileCalls.h"
#include "platform/os/posix/Error.h"
#include "platform/os/posix/RealPath.h"

namespace os {
namespace {

struct Hold {
    int fd = -1; // -1 while its thread is still waiting for the flock
    std::thread::id owner;
    unsigned long count = 0;
};

struct Holds {
    std::mutex lock;
    std::condition_variable released;
    std::map<std::string, Hold> byPath;
};

Holds &holds() {
    static Holds *h = new Holds; // outlives every static that might still hold a lock
    return *h;
}

constexpr int kNotPlain = -1; // in place of an errno: something other than a plain file

// An existing lock file is opened as it is; a missing one is made. O_NONBLOCK keeps a FIFO
// planted at the name from stopping us in open.
int OpenLockFile(const std::string &path, int &fd) {
    const FileCalls &calls = file_calls();
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fd = calls.openat(AT_FDCWD, path.c_str(), flags, 0);
        if (fd < 0 && errno == ENOENT) {
            fd = calls.openat(AT_FDCWD, path.c_str(), flags | O_CREAT | O_EXCL, 0644);
            if (fd < 0 && errno == EEXIST)
                continue; // made by another writer just now
            if (fd >= 0 && calls.fchmod(fd, 0644) != 0) {
                int err = errno;
                calls.close(fd);
                return err;
            }
        }
        if (fd < 0)
            return errno;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            calls.close(fd);
            return kNotPlain;
        }
        return 0;
    }
    return EEXIST;
}

int TakeLock(const std::string &path, int &fd) {
    if (int err = OpenLockFile(path, fd))
        return err;
    const FileCalls &calls = file_calls();
    while (calls.flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        int err = errno;
        calls.close(fd);
        return err;
    }
    return 0;
}

} // namespace

FileLock::~FileLock() {
    if (Held())
        Unlock();
}

Result FileLock::Lock(const char *path) {
    if (Held())
        return kNotAllowed;
    std::string lockPath;
    int err = 0;
    try {
        posix::RealPath real;
        if ((err = posix::resolve_real_path(path, real)) == 0)
            lockPath = real.Whole() + ".lock";
    } catch (const std::bad_alloc &) {
        err = ENOMEM;
    }
    if (err) {
        posix::report_failure("locking", path ? path : "(null)", posix::reason_text(err));
        return posix::result_from_errno(err);
    }

    Holds &h = holds();
    std::unique_lock<std::mutex> guard(h.lock);
    const std::thread::id me = std::this_thread::get_id();
    for (;;) {
        auto it = h.byPath.find(lockPath);
        if (it == h.byPath.end())
            break;
        if (it->second.owner == me && it->second.fd >= 0) {
            ++it->second.count;
            key = lockPath;
            return kOk;
        }
        h.released.wait(guard);
    }
    try {
        h.byPath[lockPath] = Hold{-1, me, 1}; // keeps this process's other threads out
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    guard.unlock();

    int fd = -1;
    err = TakeLock(lockPath, fd); // may wait long for another process: not under our mutex
    guard.lock();
    if (err) {
        h.byPath.erase(lockPath);
        h.released.notify_all();
        guard.unlock();
        posix::report_failure("locking", lockPath,
                              err == kNotPlain ? "not a plain file" : posix::reason_text(err));
        return err == kNotPlain ? kBadValue : posix::result_from_errno(err);
    }
    h.byPath[lockPath].fd = fd;
    key = lockPath;
    return kOk;
}

Result FileLock::Unlock() {
    if (!Held())
        return kBadValue;
    Holds &h = holds();
    std::lock_guard<std::mutex> guard(h.lock);
    auto it = h.byPath.find(key);
    key.clear();
    if (it == h.byPath.end())
        return kBadValue;
    if (--it->second.count == 0) {
        // Closing the only descriptor of the open description lets the flock go.
        file_calls().close(it->second.fd);
        h.byPath.erase(it);
        h.released.notify_all();
    }
    return kOk;
}

} // namespace os
