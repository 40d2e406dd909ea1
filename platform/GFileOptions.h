//===- platform/GFileOptions.h - Which open flags a file was given -*- C++ -*-===//
#pragma once

#include "kiv/platform/KivApi.h"

struct KIV_API GFileOptions {
    bool create = false;
    bool readOnly = false;
    bool append = false;
    bool truncate = false;
};
