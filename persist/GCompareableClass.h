//===- persist/GCompareableClass.h - Comparisons between values -*- C++ -*-===//
// A mixin: no data and no virtual destructor (its slots are fixed), so the destructor is
// protected. With the defaults nothing is equal, ordered or not different; classes that compare
// override them and refuse operands of another class.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/KivApi.h"

class KIV_API GCompareableClass {
public:
    virtual bool operator==(GCompareableClass &other) { return (void)other, false; }
    virtual bool operator!=(GCompareableClass &other) { return (void)other, true; }
    virtual bool operator<=(GCompareableClass &other) { return (void)other, false; }
    virtual bool operator>=(GCompareableClass &other) { return (void)other, false; }
    virtual bool operator<(GCompareableClass &other) { return (void)other, false; }
    virtual bool operator>(GCompareableClass &other) { return (void)other, false; }

protected:
    ~GCompareableClass() = default;
};
