//===- persist/FileOps.cpp - What loading a file needs beyond GFile -----------===//
#include "kiv/persist/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace FileOps {

bool Exists(const char *path) {
    struct stat st;
    return ::stat(path, &st) == 0 || errno != ENOENT;
}

int ProbeRegular(const char *path) {
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        int err = errno;
        struct stat st;
        // A folder or a socket refuses the open itself; it is there all the same.
        if (err != ENOENT && ::stat(path, &st) == 0 && !S_ISREG(st.st_mode))
            return -1;
        return err;
    }
    struct stat st;
    int kind = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : -1;
    ::close(fd);
    return kind;
}

} // namespace FileOps
