//===- platform/GFileOptions.h - Which open flags a file was given -*- C++ -*-===//
#pragma once

struct GFileOptions {
    bool create = false;
    bool readOnly = false;
    bool append = false;
    bool truncate = false;
};
