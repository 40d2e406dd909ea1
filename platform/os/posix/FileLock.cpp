//===- platform/os/posix/FileLock.cpp - The writers' lock on flock -----------===//
// One open description per lock file and process, shared by every hold of its thread: flock
// belongs to the open description, so a second open in the same process would deadlock.
//===----------------------------------------------------------------------===//
#include "kiv/platform/os/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <sys/sysmacros.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "kiv/platform/os/FileCalls.h"
#include "kiv/platform/os/posix/Error.h"
#include "kiv/platform/os/posix/RealPath.h"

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

// The process that holds the flock on fd's file, from the kernel's list of locks; 0 when it
// cannot be told.
long LockHolder(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return 0;
    char want[64];
    std::snprintf(want, sizeof want, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    FILE *list = std::fopen("/proc/locks", "re");
    if (!list)
        return 0;
    long holder = 0;
    char line[256];
    while (!holder && std::fgets(line, sizeof line, list)) {
        char kind[16], id[64];
        long pid = 0;
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; waiters' lines have "->".
        if (std::strstr(line, "->") == nullptr &&
            std::sscanf(line, "%*s %15s %*s %*s %ld %63s", kind, &pid, id) == 3 &&
            std::strcmp(kind, "FLOCK") == 0 && std::strcmp(id, want) == 0)
            holder = pid;
    }
    std::fclose(list);
    return holder;
}

// Tells standard error, once, that this writer waits, if it still waits after a second.
class WaitNotice {
public:
    explicit WaitNotice(const std::string &path, int fd) {
        try {
            teller = std::thread([this, path, fd] {
                std::unique_lock<std::mutex> guard(lock);
                if (done.wait_for(guard, std::chrono::seconds(1), [this] { return over; }))
                    return;
                long holder = LockHolder(fd);
                std::string line = "Waiting for the writers' lock " + path;
                if (holder > 0)
                    line += ", held by process " + std::to_string(holder);
                line += "\n";
                std::fwrite(line.data(), 1, line.size(), stderr);
                std::fflush(stderr);
            });
        } catch (const std::exception &) {
            // No thread to spare: the writer waits all the same, only unannounced.
        }
    }
    ~WaitNotice() {
        {
            std::lock_guard<std::mutex> guard(lock);
            over = true;
        }
        done.notify_all();
        if (teller.joinable())
            teller.join();
    }
    WaitNotice(const WaitNotice &) = delete;
    WaitNotice &operator=(const WaitNotice &) = delete;

private:
    std::mutex lock;
    std::condition_variable done;
    bool over = false;
    std::thread teller;
};

int TakeLock(const std::string &path, int &fd) {
    if (int err = OpenLockFile(path, fd))
        return err;
    const FileCalls &calls = file_calls();
    int operation = LOCK_EX | LOCK_NB; // at once if it is free; else wait, and say so
    std::unique_ptr<WaitNotice> notice;
    while (calls.flock(fd, operation) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK && operation != LOCK_EX) {
            operation = LOCK_EX;
            try {
                notice = std::make_unique<WaitNotice>(path, fd);
            } catch (const std::bad_alloc &) {
            }
            continue;
        }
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
        // Given back before the close: a child an add-on forked meanwhile shares the open
        // description, and a close alone would leave the lock to it for as long as it lives.
        file_calls().flock(it->second.fd, LOCK_UN);
        file_calls().close(it->second.fd);
        h.byPath.erase(it);
        h.released.notify_all();
    }
    return kOk;
}

} // namespace os
