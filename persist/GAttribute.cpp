//===- persist/GAttribute.cpp - A typed value with an identifier --------------===//
#include "persist/GAttribute.h"

GAttribute::GAttribute()
    : id(0), type(0), elementSize(0), count(0), data(nullptr), borrowed(false) {}

GAttribute::~GAttribute() {}

unsigned long GAttribute::Size() { return (unsigned long)elementSize * count + 18; }
