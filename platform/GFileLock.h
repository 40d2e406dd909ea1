//===- platform/GFileLock.h - The writers' lock of a file -*- C++ -*-===//
// One writer at a time for a file that is loaded, changed and saved whole: a program holds
// this lock from before it loads the file until after it has saved it, and no other writer
// (another process, or another thread here) loads or saves the file meanwhile. GSaveFile
// takes the same lock for each save, and a thread that holds it already simply goes on.
// The lock is advisory and lives on "<real path of the file>.lock", a file beside it that is
// made when missing and never removed; readers need no lock, since a save shows them the old
// file or the new one, whole.
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>

#include "kiv/platform/GString.h"
#include "kiv/platform/KivApi.h"

class KIV_API GFileLock {
public:
    GFileLock();
    explicit GFileLock(unsigned char); // for the implementation class: makes no implementation
    GFileLock(const GFileLock &) = delete;
    GFileLock &operator=(const GFileLock &) = delete;

    // Waits for the lock of the file name (which need not exist yet; its folder must).
    // False when this object holds a lock already or the lock file cannot be used.
    virtual bool Lock(GString name);
    // False when no lock is held here.
    virtual bool Unlock();
    virtual bool Locked();
    // Lets go of a lock still held.
    virtual ~GFileLock();

protected:
    std::unique_ptr<GFileLock> impl;
};
