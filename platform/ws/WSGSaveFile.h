//===- platform/ws/WSGSaveFile.h - Whole-file saves on the OS layer -*- C++ -*-===//
#pragma once

#include "kiv/platform/GSaveFile.h"
#include "kiv/platform/os/SaveFile.h"

// Wraps one OS-layer save, whose state lives in the member, so an object handles its Begin, Write
// and Commit or Abandon itself.
class WSGSaveFile : public GSaveFile {
public:
    WSGSaveFile() : GSaveFile(static_cast<unsigned char>(0)) {}

    bool Begin(GString target) override;
    bool Write(const void *data, unsigned long size) override;
    bool Commit() override;
    bool Abandon() override;
    bool Replaced() override;

private:
    os::SaveFile save;
};
