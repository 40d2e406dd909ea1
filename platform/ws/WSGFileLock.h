//===- platform/ws/WSGFileLock.h - The writers' lock on the OS layer -*- C++ -*-===//
#pragma once

#include "kiv/platform/GFileLock.h"
#include "kiv/platform/os/FileLock.h"

class WSGFileLock : public GFileLock {
public:
    WSGFileLock() : GFileLock(static_cast<unsigned char>(0)) {}

    bool Lock(GString name) override;
    bool Unlock() override;
    bool Locked() override;

private:
    os::FileLock lock;
};
