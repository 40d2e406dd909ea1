//===- platform/GFileInfo.h - What a file object knows of its file -*- C++ -*-===//
#pragma once

#include "kiv/platform/GString.h"
#include "kiv/platform/KivApi.h"

struct KIV_API GFileInfo {
    GFileInfo();
    GFileInfo(const GFileInfo &other);
    GFileInfo &operator=(const GFileInfo &other);
    ~GFileInfo();

    unsigned char version;    // record version, 1
    unsigned long structSize; // the file object sets sizeof(GFileInfo); Open insists on it
    GString fileName;         // the name the file was opened under
    GString directory;        // put in front of fileName when opening
    unsigned long fileSize;   // measured at open, raised by writes past the end
    unsigned long reserved[4];
};
