//===- persist/GRepositoryFileHeader.h - The 16 bytes a repository file starts with -*- C++ -*-===//
// In memory it holds the same bytes as in the file (little-endian words).
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "kiv/platform/KivApi.h"

struct KIV_API GRepositoryFileHeader {
    uint32_t tag;           // "SUPP"
    uint32_t headerSize;    // 16
    uint32_t entryCount;    // entries that follow
    uint32_t entriesOffset; // file offset of the first entry
};

static_assert(sizeof(GRepositoryFileHeader) == 16, "the header is 16 bytes in every file");
