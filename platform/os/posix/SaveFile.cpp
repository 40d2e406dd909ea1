//===- platform/os/posix/SaveFile.cpp - A file saved whole or not at all -----===//
// The new file is swapped with the old one (renameat2 with RENAME_EXCHANGE), so until the
// folder is on the disk the old file still has a name and can be put back; only then is it
// removed. File systems without the swap get a plain rename.
//===----------------------------------------------------------------------===//
#include "kiv/platform/os/SaveFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <new>
#include <vector>

#include "kiv/platform/os/FileCalls.h"
#include "kiv/platform/os/posix/Error.h"
#include "kiv/platform/os/posix/RealPath.h"

namespace os {
namespace {

constexpr char kMark[] = ".kivsave-";
constexpr char kEnd[] = ".tmp";
constexpr size_t kDigits = 16;
constexpr int kAttempts = 64;

// The temporary names of a file all start with this. A name too long to take the rest is cut,
// with a hash of the whole name so two long names never share their temporary files.
std::string TempPrefix(const std::string &name) {
    const size_t room = NAME_MAX - (sizeof kMark - 1) - kDigits - (sizeof kEnd - 1);
    if (name.size() <= room)
        return name + kMark;
    uint32_t hash = 2166136261u;
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char tail[16];
    std::snprintf(tail, sizeof tail, "~%08x", hash);
    return name.substr(0, room - 9) + tail + kMark;
}

std::string Hex(uint64_t value) {
    char digits[kDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    return digits;
}

bool IsOurTemp(const std::string &prefix, const char *entry) {
    std::string e(entry);
    if (e.size() != prefix.size() + kDigits + sizeof kEnd - 1 ||
        e.compare(0, prefix.size(), prefix))
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + kDigits; ++i)
        if (!((e[i] >= '0' && e[i] <= '9') || (e[i] >= 'a' && e[i] <= 'f')))
            return false;
    return e.compare(prefix.size() + kDigits, std::string::npos, kEnd) == 0;
}

} // namespace

SaveFile::~SaveFile() {
    Abandon();
}

Result SaveFile::Fail(const char *step, int err) {
    posix::report_failure("saving", shown, std::string(step) + ": " + posix::reason_text(err));
    Abandon();
    return err == EEXIST ? kError : posix::result_from_errno(err);
}

Result SaveFile::Begin(const char *target) {
    if (folderFd >= 0 || lock.Held())
        return kNotAllowed;
    replaced = false;
    const FileCalls &calls = file_calls();
    try {
        shown = target ? target : "(null)";
        posix::RealPath real;
        if (int err = posix::resolve_real_path(target, real))
            return Fail("finding the file's real folder", err);
        folder = real.folder;
        name = real.name;
        shown = real.Whole();
        if (Result locked = lock.Lock(shown.c_str()); locked != kOk)
            return locked;

        folderFd = calls.openat(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (folderFd < 0)
            return Fail("opening the folder", errno);
        struct stat old;
        if (::fstatat(folderFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(old.st_mode))
                return Fail("checking the old file", EINVAL);
            hadOld = true;
        } else if (errno != ENOENT) {
            return Fail("checking the old file", errno);
        }

        RemoveLeftovers();

        const std::string prefix = TempPrefix(name);
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        for (int attempt = 0; fd < 0 && attempt < kAttempts; ++attempt) {
            temp = prefix + Hex(calls.random()) + kEnd;
            // Until its mode is set, only we may read what goes into it.
            fd = calls.openat(folderFd, temp.c_str(), flags, hadOld ? 0600 : 0666);
            if (fd < 0) {
                int err = errno;
                temp.clear(); // whatever is at that name is not ours to remove
                if (err != EEXIST)
                    return Fail("making the temporary file", err);
            }
        }
        if (fd < 0)
            return Fail("making the temporary file", EEXIST);
        if (hadOld) {
            // Owner and group first: a change of owner may clear the mode's set-id bits.
            if (calls.fchown(fd, old.st_uid, old.st_gid) != 0) {
                if (errno != EPERM)
                    return Fail("giving the new file the old one's owner", errno);
                if (calls.fchown(fd, uid_t(-1), old.st_gid) != 0 && errno != EPERM)
                    return Fail("giving the new file the old one's group", errno);
            }
            if (calls.fchmod(fd, old.st_mode & 07777) != 0)
                return Fail("giving the new file the old one's mode", errno);
        }
        return kOk;
    } catch (const std::bad_alloc &) {
        return Fail("keeping names", ENOMEM);
    }
}

// Under the lock no other save of this file is running, so every temporary file of its name
// is a dead save's. Only regular files go, and unlinkat never follows a link.
void SaveFile::RemoveLeftovers() {
    const FileCalls &calls = file_calls();
    int listFd = calls.openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (listFd < 0)
        return; // nothing is lost by leaving them for a later save
    DIR *list = ::fdopendir(listFd);
    if (!list) {
        calls.close(listFd);
        return;
    }
    const std::string prefix = TempPrefix(name);
    std::vector<std::string> dead;
    while (struct dirent *entry = ::readdir(list))
        if (IsOurTemp(prefix, entry->d_name))
            dead.push_back(entry->d_name);
    ::closedir(list);
    for (const std::string &entry : dead) {
        struct stat st;
        if (::fstatat(folderFd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            calls.unlinkat(folderFd, entry.c_str(), 0);
    }
}

Result SaveFile::Write(const void *data, size_t size) {
    if (fd < 0)
        return kBadValue;
    const FileCalls &calls = file_calls();
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = calls.write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Fail("writing the new file", n < 0 ? errno : EIO);
        at += n;
        size -= size_t(n);
    }
    return kOk;
}

Result SaveFile::Commit() {
    if (fd < 0)
        return kBadValue;
    const FileCalls &calls = file_calls();
    if (calls.fsync(fd) != 0)
        return Fail("forcing the new file to the disk", errno);
    int closed = calls.close(fd);
    fd = -1;
    if (closed != 0)
        return Fail("closing the new file", errno);

    bool swapped = hadOld;
    int renamed = calls.renameat2(folderFd, temp.c_str(), folderFd, name.c_str(),
                                  hadOld ? RENAME_EXCHANGE : RENAME_NOREPLACE);
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
        swapped = false;
        renamed = calls.renameat2(folderFd, temp.c_str(), folderFd, name.c_str(), 0);
    }
    if (renamed != 0)
        return Fail("putting the new file in place", errno);

    if (calls.fsync(folderFd) != 0) {
        int err = errno;
        if (swapped || !hadOld) {
            // Back as it was: the old file (or no file) at the name, the new one to remove.
            unsigned flags = swapped ? RENAME_EXCHANGE : 0;
            if (calls.renameat2(folderFd, name.c_str(), folderFd, temp.c_str(), flags) == 0)
                return Fail("forcing the folder to the disk", err);
            // The old file, if any, is under the temporary name: the next save removes it.
        }
        // A plain rename has no way back: the old file is gone.
        temp.clear();
        replaced = true;
        return Fail("forcing the folder to the disk (the new file is in place, but may not be "
                    "on the disk yet)",
                    err);
    }
    // The old file, now under the temporary name. A failure leaves it for the next save.
    if (swapped)
        calls.unlinkat(folderFd, temp.c_str(), 0);
    temp.clear();
    Abandon();
    return kOk;
}

void SaveFile::Abandon() {
    const FileCalls &calls = file_calls();
    if (fd >= 0)
        calls.close(fd);
    if (!temp.empty() && folderFd >= 0)
        calls.unlinkat(folderFd, temp.c_str(), 0);
    if (folderFd >= 0)
        calls.close(folderFd);
    fd = folderFd = -1;
    temp.clear();
    hadOld = false;
    if (lock.Held())
        lock.Unlock();
}

} // namespace os
