//===- platform/GSizeStruct.h - A destination buffer and its byte count -*- C++ -*-===//
#pragma once

struct GSizeStruct {
    unsigned char *buffer;
    unsigned long size;
};
