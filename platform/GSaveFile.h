//===- platform/GSaveFile.h - A file saved whole or not at all -*- C++ -*-===//
// A save writes a complete new file beside the target and puts it in the target's place in
// one step, so the target is at every moment the old file or the new one, whole, and a
// failed save leaves the old file byte for byte. The new file keeps the old one's mode, owner
// and group; a target reached through a symbolic link is saved where the link points and the
// link stays. While a save is under way it holds the target's writers' lock (GFileLock).
// Every failure is a false result, with the reason on standard error.
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>

#include "kiv/platform/GString.h"
#include "kiv/platform/KivApi.h"

class KIV_API GSaveFile {
public:
    GSaveFile();
    explicit GSaveFile(unsigned char); // for the implementation class: makes no implementation
    GSaveFile(const GSaveFile &) = delete;
    GSaveFile &operator=(const GSaveFile &) = delete;

    // Takes the target's lock (waiting for other writers) and makes the new file.
    virtual bool Begin(GString target);
    // Every one of the size bytes, or false.
    virtual bool Write(const void *data, unsigned long size);
    // The new file on the disk and in the target's place; false leaves the old file there.
    virtual bool Commit();
    // Drops an unfinished save: the new file goes, the target stays as it was.
    virtual bool Abandon();
    // Abandons a save still under way.
    virtual ~GSaveFile();
    // After a failed Commit: whether the new file is in the target's place all the same (it
    // could not be forced to the disk, and the old file could not be put back).
    virtual bool Replaced();

protected:
    std::unique_ptr<GSaveFile> impl;
};
