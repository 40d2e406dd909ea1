//===- platform/GFile.h - Files opened by name with the engine's flags -*- C++ -*-===//
// Failures are answered by false; the platform's codes are not passed on.
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>

#include "kiv/platform/GFileInfo.h"
#include "kiv/platform/GString.h"
#include "kiv/platform/KivApi.h"

// Origins of Seek; note that the end comes before the current position.
enum GFILE_SEEK_POS { GFILE_SEEK_BEGIN = 0, GFILE_SEEK_END = 1, GFILE_SEEK_CURRENT = 2 };

// Open flags. The mode starts as read-and-write of an existing file; the highest of
// READ_ONLY, APPEND and TRUNCATE decides it. CREATE makes a missing file.
enum : unsigned long {
    GFILE_CREATE = 1,
    GFILE_READ_ONLY = 2,
    GFILE_APPEND = 4,
    GFILE_TRUNCATE = 8,
};

// The C library defines EOF as a macro; the operation keeps its name all the same.
#pragma push_macro("EOF")
#undef EOF

class KIV_API GFile {
public:
    GFile();
    explicit GFile(unsigned char); // for the implementation class: makes no implementation
    GFile(const GFile &) = delete;
    GFile &operator=(const GFile &) = delete;

    virtual bool Open(unsigned long flags);
    virtual bool Open(GString name, unsigned long flags);
    virtual bool Close();
    virtual bool Read(unsigned long size, unsigned long count, void *buffer, unsigned long *done);
    virtual bool Write(unsigned long size, unsigned long count, const void *data,
                       unsigned long *done);
    virtual GFileInfo *GetFileInfo();
    virtual bool GetFileInfo(GFileInfo &out);
    virtual bool Jump(unsigned long distance, bool forward, unsigned long *newPos);
    virtual bool Seek(long offset, GFILE_SEEK_POS from, unsigned long *newPos);
    virtual bool CurrPos(unsigned long &pos);
    virtual bool BOF();
    virtual bool EOF();
    virtual bool SetEOF();
    virtual ~GFile();

protected:
    std::unique_ptr<GFile> impl;
};

#pragma pop_macro("EOF")
