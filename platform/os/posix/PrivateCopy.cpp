//===- platform/os/posix/PrivateCopy.cpp - A file copied where only we can reach it ---===//
#include "kiv/platform/os/PrivateCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "kiv/platform/os/posix/Error.h"

namespace os {
namespace {

FileStamp StampFrom(const struct stat &info) {
    FileStamp s;
    s.device = info.st_dev;
    s.inode = info.st_ino;
    s.size = static_cast<uint64_t>(info.st_size);
    s.modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return s;
}

std::string Base() {
    for (const char *name : {"TMPDIR", "XDG_RUNTIME_DIR"})
        if (const char *v = std::getenv(name); v && *v == '/')
            return v;
    return "/tmp";
}

// Copies everything from in to out; false with errno set.
bool CopyAll(int in, int out) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return false;
            done += put;
        }
    }
}

} // namespace

bool stamp_of(const char *path, FileStamp &stamp) {
    struct stat info;
    if (stat(path, &info) != 0)
        return false;
    stamp = StampFrom(info);
    return true;
}

PrivateCopy::Outcome PrivateCopy::Make(const char *source, std::string &why) {
    Remove();
    int in = open(source, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat before, after;
    if (in < 0 || fstat(in, &before) != 0 || !S_ISREG(before.st_mode)) {
        why = in < 0 ? posix::reason_text(errno) : "not a regular file";
        if (in >= 0)
            close(in);
        return kFailed;
    }
    std::string made = Base() + "/kiv-reload-XXXXXX";
    if (!mkdtemp(made.data())) { // mode 0700
        why = "cannot make a private folder under " + Base() + ": " + posix::reason_text(errno);
        close(in);
        return kFailed;
    }
    folder = made;
    file = folder + "/image.so";
    int out = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    bool copied = out >= 0 && CopyAll(in, out);
    int saved = errno;
    bool closed = out >= 0 && close(out) == 0;
    if (!closed && copied)
        saved = errno;
    bool same = fstat(in, &after) == 0 && StampFrom(before) == StampFrom(after);
    close(in);
    if (!copied || !closed) {
        why = "cannot copy it to " + folder + ": " + posix::reason_text(saved);
        Remove();
        return kFailed;
    }
    if (!same) {
        Remove();
        return kBusy;
    }
    stamp = StampFrom(before);
    return kCopied;
}

void PrivateCopy::Remove() {
    if (!file.empty())
        unlink(file.c_str());
    if (!folder.empty())
        rmdir(folder.c_str());
    file.clear();
    folder.clear();
}

} // namespace os
