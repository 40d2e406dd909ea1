//===- platform/GSizeStruct.h - A destination buffer and its byte count -*- C++ -*-===//
#pragma once

#include "kiv/platform/KivApi.h"

struct KIV_API GSizeStruct {
    unsigned char *buffer;
    unsigned long size;
};
