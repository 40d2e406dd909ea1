//===- platform/os/PrivateCopy.h - A file copied where only we can reach it -*- C++ -*-===//
// The copy lives under a fresh name in a folder of its own (mode 0700) under TMPDIR, else
// XDG_RUNTIME_DIR, else /tmp, so the original may be rewritten at any time and a loader that
// keeps what it loaded by name never mistakes the copy for an earlier one.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <string>

namespace os {

// What tells one version of a file from the next.
struct FileStamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified = 0; // nanoseconds
    bool operator==(const FileStamp &) const = default;
};

// false when the file cannot be looked at.
bool stamp_of(const char *path, FileStamp &stamp);

class PrivateCopy {
public:
    enum Outcome { kCopied, kBusy, kFailed }; // kBusy: the file changed while it was copied

    PrivateCopy() = default;
    ~PrivateCopy() { Remove(); }
    PrivateCopy(const PrivateCopy &) = delete;
    PrivateCopy &operator=(const PrivateCopy &) = delete;

    // Copies source; on kFailed, why says what went wrong. Any earlier copy is removed first.
    Outcome Make(const char *source, std::string &why);
    // The copy's path, "" when there is none.
    const std::string &Path() const { return file; }
    // The source as it was copied.
    const FileStamp &Stamp() const { return stamp; }
    // Removes the copy and its folder; what has mapped the file keeps its pages.
    void Remove();

    // From now on a fatal signal (a crash in code loaded from a copy) removes the copy that
    // exists at that moment before the signal takes its course. For one thread's copies.
    static void RemoveOnFatalSignals();

private:
    std::string folder, file;
    FileStamp stamp;
};

} // namespace os
