//===- persist/FileOps.cpp - What saving a file safely needs beyond GFile -----===//
#include "persist/FileOps.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileOps {

bool Exists(const char *path) {
    struct stat st;
    return ::stat(path, &st) == 0 || errno != ENOENT;
}

std::string TempNameFor(const char *path) {
    return std::string(path) + "." + std::to_string((long)::getpid()) + ".tmp";
}

void CopyMode(const char *from, const char *to) {
    struct stat st;
    if (::stat(from, &st) == 0)
        ::chmod(to, st.st_mode & 07777);
}

bool Sync(const char *path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

bool ReplaceWith(const char *from, const char *to) {
    if (std::rename(from, to) != 0)
        return false;
    // The folder's entry is what the rename changed; a failure here leaves the new file in
    // place all the same, so it is not reported.
    std::string dir(to);
    std::string::size_type slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

// unlink, not remove: a folder that happens to have the name is not ours to delete.
void Remove(const char *path) {
    ::unlink(path);
}

} // namespace FileOps
