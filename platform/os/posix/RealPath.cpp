//===- platform/os/posix/RealPath.cpp - Where a file really is ---------------===//
#include "kiv/platform/os/posix/RealPath.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

namespace os::posix {
namespace {

// Finds the real folder and name of the file a path leads to. resolve_real_path() first has the
// whole path resolved and splits the result; if nothing exists there, it resolves the folder alone
// and keeps the last name as given.
bool Split(const std::string &whole, RealPath &out) {
    std::string::size_type slash = whole.rfind('/');
    if (slash == std::string::npos || slash + 1 == whole.size())
        return false;
    out.folder = slash == 0 ? "/" : whole.substr(0, slash);
    out.name = whole.substr(slash + 1);
    return true;
}

int Real(const std::string &path, std::string &out) {
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return errno ? errno : EINVAL;
    out = resolved;
    std::free(resolved);
    return 0;
}

} // namespace

int resolve_real_path(const char *path, RealPath &out) {
    if (!path || !*path)
        return EINVAL;
    try {
        std::string whole;
        int err = Real(path, whole);
        // A resolved path without a name after its last slash is the root folder, hence EISDIR.
        if (err == 0)
            return Split(whole, out) ? 0 : EISDIR;
        struct stat st;
        // A dangling link would make a file where its target points: not ours to guess.
        if (err != ENOENT || ::lstat(path, &st) == 0 || errno != ENOENT)
            return err;
        std::string given(path);
        // "data/new//" becomes "data/new", so the folder is "data" and the name "new". The size
        // check keeps a lone "/".
        while (given.size() > 1 && given.back() == '/')
            given.pop_back();
        std::string::size_type slash = given.rfind('/');
        std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : given.substr(0, slash);
        std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
        if (name.empty() || name == "." || name == "..")
            return EISDIR;
        // The folder has to exist; its failure is the caller's answer.
        if ((err = Real(folder, whole)) != 0)
            return err;
        out.folder = whole;
        out.name = name;
        return 0;
    } catch (const std::bad_alloc &) {
        return ENOMEM;
    }
}

} // namespace os::posix
