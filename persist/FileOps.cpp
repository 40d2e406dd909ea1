//===- persist/FileOps.cpp - What loading a file needs beyond GFile -----------===//
#include "persist/FileOps.h"

#include <cerrno>
#include <sys/stat.h>

namespace FileOps {

bool Exists(const char *path) {
    struct stat st;
    return ::stat(path, &st) == 0 || errno != ENOENT;
}

} // namespace FileOps
