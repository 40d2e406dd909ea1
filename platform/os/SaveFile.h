//===- platform/os/SaveFile.h - A file saved whole or not at all -------*- C++ -*-===//
// A save writes a new file beside the target's real path and puts it in the target's place
// in one rename, so the target is always the old file or the new one, whole:
// - Begin takes the writers' lock of the target (FileLock; re-entrant, so a caller may hold
//   it already), removes the temporary files that earlier saves left when they died, and
//   makes a fresh one: "<name>.kivsave-<16 hex digits>.tmp" in the target's real folder,
//   created exclusively and never through a link, with the old file's mode, owner and group
//   (the owner only where the system allows it).
// - Write writes every byte it is given, or fails.
// - Commit forces the bytes to the disk, closes the file, swaps it with the target and forces
//   the folder to the disk; any failure on the way puts the old file back.
// - Abandon (also the destructor's) removes the temporary file and lets the lock go.
// Each failure writes "Failed saving <real path>: <step>: <reason>" to standard error.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <string>

#include "kiv/platform/os/FileLock.h"
#include "kiv/platform/os/Result.h"

namespace os {

class SaveFile {
public:
    SaveFile() = default;
    SaveFile(const SaveFile &) = delete;
    SaveFile &operator=(const SaveFile &) = delete;
    ~SaveFile();

    // kOk, kNotAllowed while a save is already under way here, or the failure's code.
    Result Begin(const char *target);
    Result Write(const void *data, size_t size);
    // kOk when the new file is in place and on the disk; otherwise the old file is.
    Result Commit();
    void Abandon();
    // After a failed Commit: the new file stayed at the target's name (the folder could not
    // be forced to the disk and the old file not put back), so the target has changed.
    bool Replaced() const { return replaced; }

private:
    Result Fail(const char *step, int err);
    void RemoveLeftovers();

    FileLock lock;
    std::string folder, name, temp, shown;
    int folderFd = -1;
    int fd = -1;
    bool hadOld = false;
    bool replaced = false;
};

} // namespace os
