//===- platform/ws/WSGFileLock.h - The writers' lock on the OS layer -*- C++ -*-===//
#pragma once

#include "platform/GFileLock.h"
#include "platform/os/FileLock.h"

class WSGFileLock : public GFileLock {
public:
    WSGFileLock() : GFileLock(static_cast<unsigned char>(0)) {}

    bool Lock(GString name) override;
    bool Unlock() override;
    bool Locked() override;

private:
    os::FileLock lock;
};
