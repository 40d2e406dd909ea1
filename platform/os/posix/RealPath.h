//===- platform/os/posix/RealPath.h - Where a file really is -----*- C++ -*-===//
// Saves and locks work beside a file's real path, so a save through a symbolic link updates
// the link's target and the link stays.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

namespace os::posix {

struct RealPath {
    std::string folder; // absolute, no links in it
    std::string name;   // the file's own name in that folder
    std::string Whole() const { return folder == "/" ? "/" + name : folder + "/" + name; }
};

// The real folder and name of path: links are followed all the way, also for a file that does
// not exist yet (then its folder must). Gives 0, or the errno of the failure.
int resolve_real_path(const char *path, RealPath &out);

} // namespace os::posix
