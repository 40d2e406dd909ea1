//===- persist/GValueAttrib.h - What the one-number attributes share -*- C++ -*-===//
// A single fixed-width value as the payload: its tag, its comparisons with another attribute
// of the same class, blank copies, and moving the value to and from a record. Each class adds
// only how it reads and writes its value as text.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "kiv/persist/GAttribute.h"
#include "kiv/platform/GMemory.h"

// The four characters of a tag as the word Id2Int gives, usable in a template argument.
constexpr uint32_t AttribTag(const char (&text)[5]) {
    return uint32_t(static_cast<unsigned char>(text[0])) |
           uint32_t(static_cast<unsigned char>(text[1])) << 8 |
           uint32_t(static_cast<unsigned char>(text[2])) << 16 |
           uint32_t(static_cast<unsigned char>(text[3])) << 24;
}

template <class Derived, class T, uint32_t Tag> class GValueAttrib : public GAttribute {
public:
    GValueAttrib() : value(0) { type = Tag; }
    ~GValueAttrib() override {}

    bool operator==(GCompareableClass &o) override {
        return Compare(o, [](T a, T b) { return a == b; });
    }
    bool operator!=(GCompareableClass &o) override {
        return Compare(o, [](T a, T b) { return a != b; });
    }
    bool operator<=(GCompareableClass &o) override {
        return Compare(o, [](T a, T b) { return a <= b; });
    }
    bool operator>=(GCompareableClass &o) override {
        return Compare(o, [](T a, T b) { return a >= b; });
    }
    bool operator<(GCompareableClass &o) override {
        return Compare(o, [](T a, T b) { return a < b; });
    }
    bool operator>(GCompareableClass &o) override {
        return Compare(o, [](T a, T b) { return a > b; });
    }

    GReplicator *Replicate() override { return new Derived; }

    bool Set() override {
        type = Tag;
        elementSize = sizeof value;
        count = 1;
        data = reinterpret_cast<unsigned char *>(&value);
        borrowed = false;
        return true;
    }

    // A record too small for the value is refused and leaves the value alone.
    bool Reset() override {
        if (!PayloadHolds(sizeof value))
            return false;
        Mem.Copy(&value, data, sizeof value);
        return true;
    }

    T value;

private:
    // Against anything but an attribute of the same class every comparison is false (NaN
    // values of the floating classes fall out of the built-in operators the same way).
    template <class Op> bool Compare(GCompareableClass &o, Op op) {
        Derived *other = dynamic_cast<Derived *>(&o);
        return other && op(value, other->value);
    }
};
