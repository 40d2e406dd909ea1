//===- platform/ws/WSGFile.h - Files on the C library's buffered streams -*- C++ -*-===//
#pragma once

#include <cstdio>

#include "kiv/platform/GFile.h"
#include "kiv/platform/GFileOptions.h"

#pragma push_macro("EOF")
#undef EOF

// A file object over one C stream, with its options and a GFileInfo beside it. Callers open by
// name, or fill in the info and open with flags alone; destruction closes the file.
class WSGFile : public GFile {
public:
    WSGFile();
    ~WSGFile() override;

    bool Open(unsigned long flags) override;
    bool Open(GString name, unsigned long flags) override;
    bool Close() override;
    bool Read(unsigned long size, unsigned long count, void *buffer, unsigned long *done) override;
    bool Write(unsigned long size, unsigned long count, const void *data,
               unsigned long *done) override;
    GFileInfo *GetFileInfo() override;
    bool GetFileInfo(GFileInfo &out) override;
    bool Jump(unsigned long distance, bool forward, unsigned long *newPos) override;
    bool Seek(long offset, GFILE_SEEK_POS from, unsigned long *newPos) override;
    bool CurrPos(unsigned long &pos) override;
    bool BOF() override;
    // The C library's EOF macro would expand inside this name, hence the undefinition around the
    // class.
    bool EOF() override;
    bool SetEOF() override;

private:
    unsigned long FileSize();

    GFileOptions options;
    // Null while no file is open; Close resets it, so closing twice is harmless.
    std::FILE *file;
    GFileInfo info;
};

#pragma pop_macro("EOF")
