//===- console/GCommandParameter.h - One parameter of a console command -*- C++ -*-===//
// The template attribute's class is the type a token must have; its value is the reference
// for the filter. Alternatives only add other filters for the same token: the type always
// comes from the first record, whose required flag also governs the whole chain. Nothing in
// the console releases these records; their creator does.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/KivApi.h"

class GAttribute;
class GDataMapAttrib;
class GString;

// How a token's value must compare with the template's; the values are fixed.
enum : unsigned long {
    GFILTER_NONE = 0,
    GFILTER_EQUAL = 1,
    GFILTER_NOT_EQUAL = 2,
    GFILTER_GREATER = 3,
    GFILTER_LESS = 4,
    GFILTER_GREATER_EQUAL = 5,
    GFILTER_LESS_EQUAL = 6,
};

struct KIV_API GCommandParameter {
    GAttribute *attribute;
    bool required;
    unsigned long filter;
    GCommandParameter *alternative;
};

// Tries token against the chain starting at parameter, converting it into value. 1: a record
// matched and value went into parms's map with id index. 0: none matched, the chain is
// optional. -1: none matched, the chain is required; the reason has been written to Console.
KIV_API long MatchToken2Parameter(unsigned long index, GDataMapAttrib &parms, GAttribute &value,
                                  GCommandParameter *parameter, GString &token);
